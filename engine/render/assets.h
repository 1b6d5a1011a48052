// Assets shared by many objects: materials, built-in meshes, fonts. They live for the whole
// run and are owned by the content store, so components hold plain pointers to them.
#pragma once

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/markers.h"

namespace pieces {

using Color = glm::vec4;

class Material {
 public:
  Material(std::string name, Color color) : name(std::move(name)), color(color) {}
  std::string name;
  Color color;
  // The colour-blind marker of the material's colour, and that colour's name in
  // content/markers.json ("red"); kNone and "" for a material that marks no colour.
  Marker marker = Marker::kNone;
  std::string colour;
};

// A built-in shape. The renderer builds its geometry; bounds are in the mesh's own space.
struct Mesh {
  std::string name;
  glm::vec3 boundsMin;
  glm::vec3 boundsMax;
  glm::vec3 BoundsSize() const { return boundsMax - boundsMin; }
  glm::vec3 BoundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
  // cube, sphere, cylinder, capsule, hexPrism, nut, bolt, quad, plane; nullptr if unknown.
  static const Mesh* Builtin(std::string_view name);
  static const char* const* BuiltinNames();  // null-terminated
};

struct Font {
  std::string name;
  std::string path;  // a TrueType file inside the content folder
};

}  // namespace pieces
