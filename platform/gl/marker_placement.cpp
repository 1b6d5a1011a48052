#include "platform/gl/marker_placement.h"

#include <algorithm>
#include <cmath>

namespace pieces::gl {

namespace {

// A flat face of a mesh in its own space: the centre, the outward normal, two axes along
// the face, and the radius of the largest circle inside its flat part along each axis.
struct Face {
  glm::vec3 centre, normal, axisA, axisB;
  float halfA, halfB;
};

// How much of a face's inner circle the marker takes: big enough to read on a phone, with
// a margin so bevels and rounded edges stay plain.
constexpr float kFill = 0.78f;
// A marked nut is drawn with its hole closed (BuildMarkedMesh), so its marker takes the
// whole face, hole and ring, like the top of a hex piece: the apothem 0.433 less the bevel.
// Where the hole closes lies a chamfer below the top: the marker reaches that deep.
constexpr float kNutFlat = 0.40f;
constexpr float kNutBevel = 0.035f;

int FacesOf(std::string_view mesh, Face* faces) {
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  if (mesh == "cube") {
    // Edges are rounded by 0.05: the flat part of a face reaches 0.45 from its centre.
    int n = 0;
    for (int axis = 0; axis < 3; ++axis)
      for (const float sign : {-1.0f, 1.0f}) {
        glm::vec3 normal(0.0f);
        normal[axis] = sign;
        glm::vec3 a(0.0f), b(0.0f);
        a[(axis + 1) % 3] = 1.0f;
        b[(axis + 2) % 3] = 1.0f;
        faces[n++] = {0.5f * normal, normal, a, b, 0.45f, 0.45f};
      }
    return n;
  }
  if (mesh == "hexPrism") {
    // The apothem 0.433 less the bevel of 0.03.
    faces[0] = {0.1f * y, y, x, z, 0.40f, 0.40f};
    faces[1] = {-0.1f * y, -y, x, z, 0.40f, 0.40f};
    return 2;
  }
  if (mesh == "cylinder") {
    faces[0] = {y, y, x, z, 0.47f, 0.47f};
    faces[1] = {-y, -y, x, z, 0.47f, 0.47f};
    return 2;
  }
  if (mesh == "nut") {
    faces[0] = {0.15f * y, y, x, z, kNutFlat, kNutFlat};
    faces[1] = {-0.15f * y, -y, x, z, kNutFlat, kNutFlat};
    return 2;
  }
  return 0;
}

glm::vec3 TowardsEye(const MarkerView& view, const glm::vec3& point) {
  return view.orthographic ? -view.forward : glm::normalize(view.eye - point);
}

// Right and up along a face with this outward normal, as the camera sees them; false for a
// face seen edge-on.
bool UprightAxes(const MarkerView& view, const glm::vec3& normal, glm::vec3& right, glm::vec3& up) {
  up = view.up - normal * glm::dot(view.up, normal);
  if (glm::dot(up, up) < 1e-6f) {
    // The face turns its normal along the screen's up: its own up is away from the eye.
    up = view.forward - normal * glm::dot(view.forward, normal);
    if (glm::dot(up, up) < 1e-6f) return false;
  }
  up = glm::normalize(up);
  right = glm::cross(up, normal);
  if (glm::dot(right, view.right) < 0.0f) right = -right;
  return true;
}

}  // namespace

std::optional<MarkerPlacement> PlaceMarker(std::string_view mesh, const glm::mat4& model,
                                           const MarkerView& view) {
  const glm::mat3 linear(model);
  const glm::vec3 origin(model[3]);
  MarkerPlacement m;
  if (mesh == "sphere") {
    // The cap facing the eye. A squashed ball takes its smallest radius.
    const float radius =
        0.5f * std::min({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
    if (radius <= 0.0f) return std::nullopt;
    m.out = TowardsEye(view, origin);
    if (!UprightAxes(view, m.out, m.right, m.up)) return std::nullopt;
    m.centre = origin + m.out * radius;
    m.radius = 0.6f * radius;
    m.depth = 0.25f * radius;  // the cap falls 0.2 of the radius away under the marker's rim
    return m;
  }
  Face faces[6];
  const int count = FacesOf(mesh, faces);
  const glm::mat3 normals = glm::transpose(glm::inverse(linear));
  float best = 0.0f;
  for (int i = 0; i < count; ++i) {
    const Face& f = faces[i];
    const glm::vec3 centre = glm::vec3(model * glm::vec4(f.centre, 1.0f));
    glm::vec3 normal = normals * f.normal;
    if (glm::dot(normal, normal) < 1e-12f) continue;
    normal = glm::normalize(normal);
    const float facing = glm::dot(normal, TowardsEye(view, centre));
    if (facing < 0.2f) continue;
    const float a = glm::length(linear * (f.axisA * f.halfA));
    const float b = glm::length(linear * (f.axisB * f.halfB));
    // The face the camera sees largest.
    const float seen = facing * a * b;
    if (seen <= best) continue;
    glm::vec3 right, up;
    if (!UprightAxes(view, normal, right, up)) continue;
    best = seen;
    m.centre = centre;
    m.right = right;
    m.up = up;
    m.out = normal;
    m.radius = kFill * std::min(a, b);
    m.depth = 0.02f * std::min(a, b);
    if (mesh == "nut") m.depth = kNutBevel * glm::length(linear * f.normal);
  }
  if (best <= 0.0f) return std::nullopt;
  return m;
}

}  // namespace pieces::gl
