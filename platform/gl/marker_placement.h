// Where the renderer draws a piece's colour-blind marker: on the face of its mesh that the
// camera sees best (the top of a hex piece or a nut, the front or top of a box, the cap of
// a ball facing the camera), upright as the camera sees it, sized to fit inside that face.
// No GL here, so the placement can be checked on its own.
#pragma once

#include <optional>
#include <string_view>

#include <glm/glm.hpp>

namespace pieces::gl {

// The camera as the placement needs it, all in world space.
struct MarkerView {
  glm::vec3 eye{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};  // right on the screen
  glm::vec3 up{0.0f, 1.0f, 0.0f};     // up on the screen
  bool orthographic = false;
};

struct MarkerPlacement {
  glm::vec3 centre{0.0f};  // on the face
  // Unit axes: right and up along the face as the camera sees them, and out of the face.
  glm::vec3 right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f}, out{0.0f, 0.0f, -1.0f};
  float radius = 0.0f;  // the marker's extent in world units
  // How far behind the plane of the face a point still counts as on it, in world units: a
  // little for flat faces (their bevels stay clear), more for a ball's curved cap.
  float depth = 0.0f;
};

// The marker of a built-in mesh (Mesh::BuiltinNames) drawn with this model matrix; none for
// meshes that carry no marker (the bolt's rod, quads, planes) and when no face of the mesh
// turns towards the camera.
std::optional<MarkerPlacement> PlaceMarker(std::string_view mesh, const glm::mat4& model,
                                           const MarkerView& view);

}  // namespace pieces::gl
