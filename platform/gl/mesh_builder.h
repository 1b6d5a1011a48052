// CPU geometry of the built-in meshes. Each shape fills exactly the bounds that
// engine/render/assets.cpp gives it, so what the player sees is what physics and layout
// code measure. No GL here: the renderer uploads the result once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace pieces::gl {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;  // unit length, pointing out of the surface
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles (a, b, c) with cross(b - a, c - a) pointing out
};

// The geometry of a built-in mesh by name (Mesh::BuiltinNames); empty for an unknown name.
MeshData BuildMesh(std::string_view name);

// A coarse version of the same shape, within the same bounds, for casting shadows.
MeshData BuildShadowMesh(std::string_view name);

// The geometry a piece carrying a colour-blind marker is drawn with where it differs from
// BuildMesh (within the same bounds, with the same shadow): the nut, its hole closed so the
// marker can run across it. Empty where the plain mesh serves.
MeshData BuildMarkedMesh(std::string_view name);

// The hole of the nut: its radius in the mesh's own units (rods must fit through it).
inline constexpr float kNutHoleRadius = 0.22f;

}  // namespace pieces::gl
