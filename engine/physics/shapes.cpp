// World shapes from colliders given in an object's local space, and status texts.
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/physics/physics.h"

namespace pieces::physics {

namespace {

// Rotations need not be unit length (see physics.h); a zero rotation gives NaN, which Add and
// Update then reject.
glm::vec3 ToWorld(const Transform& world, glm::vec3 local) {
  // Scale acts along the local axes, so it must come before the rotation; its sign is kept, so a
  // negative scale mirrors the centre.
  return world.position + glm::normalize(world.rotation) * (world.scale * local);
}

float MaxComponent(glm::vec3 v) {
  return std::max(std::max(v.x, v.y), v.z);
}

}  // namespace

Box MakeBox(glm::vec3 localCenter, glm::vec3 size, const Transform& world) {
  Box box;
  box.center = ToWorld(world, localCenter);
  // `size` is the full edge length. The absolute scale keeps mirrored boxes from getting negative
  // extents: size 2 at scale -3 gives 3.
  box.halfExtents = 0.5f * size * glm::abs(world.scale);
  box.rotation = world.rotation;
  return box;
}

Sphere MakeSphere(glm::vec3 localCenter, float radius, const Transform& world) {
  Sphere sphere;
  sphere.center = ToWorld(world, localCenter);
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, -3, 2) becomes 1.5.
  sphere.radius = radius * MaxComponent(glm::abs(world.scale));
  return sphere;
}

Capsule MakeCapsule(glm::vec3 localCenter, float radius, float height, Axis axis,
                    const Transform& world) {
  int along = static_cast<int>(axis);
  // An out-of-range axis falls back to Y, which keeps the indexing below within 0..2.
  if (along < 0 || along > 2) along = 1;
  const glm::vec3 scale = glm::abs(world.scale);
  const float across = std::max(scale[(along + 1) % 3], scale[(along + 2) % 3]);
  Capsule capsule;
  capsule.radius = radius * across;
  // The height includes both caps. Raising it to the diameter stops the segment from turning
  // negative; at that limit `a` equals `b`.
  const float worldHeight = std::max(height * scale[along], 2.0f * capsule.radius);
  glm::vec3 localAxis(0.0f);
  localAxis[along] = 1.0f;
  // Only the direction is rotated, as `worldHeight` is already scaled: height 4 with radius 1 puts
  // the ends 1 from the centre.
  const glm::vec3 halfSegment =
      (0.5f * worldHeight - capsule.radius) * (glm::normalize(world.rotation) * localAxis);
  const glm::vec3 center = ToWorld(world, localCenter);
  capsule.a = center - halfSegment;
  capsule.b = center + halfSegment;
  return capsule;
}

const char* ToString(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFinite:
      return "NaN or infinite value";
    case Status::kZeroDirection:
      return "direction has zero length";
    case Status::kNegativeSize:
      return "negative radius or half extent";
    case Status::kNegativeDistance:
      return "negative maximum distance";
    case Status::kZeroRotation:
      return "rotation quaternion has zero length";
    case Status::kBadLayer:
      return "layer outside 0..31";
    case Status::kUnknownProxy:
      return "unknown or removed proxy";
  }
  // Reached only by values outside the listed cases.
  return "unknown status";
}

}  // namespace pieces::physics
