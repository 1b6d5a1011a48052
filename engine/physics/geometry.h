// Internal to pieces_physics: the compact shape form the index stores, bounding boxes and the
// exact per-shape tests that the queries run once the tree has found a candidate.
#pragma once

#include <cstdint>

#include <glm/common.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace pieces::physics::detail {

struct Aabb {
  glm::vec3 lo{0.0f};
  glm::vec3 hi{0.0f};
};

inline Aabb Union(const Aabb& a, const Aabb& b) {
  return {glm::min(a.lo, b.lo), glm::max(a.hi, b.hi)};
}

inline bool Contains(const Aabb& outer, const Aabb& inner) {
  return outer.lo.x <= inner.lo.x && outer.lo.y <= inner.lo.y && outer.lo.z <= inner.lo.z &&
         outer.hi.x >= inner.hi.x && outer.hi.y >= inner.hi.y && outer.hi.z >= inner.hi.z;
}

inline Aabb Inflate(const Aabb& box, glm::vec3 by) {
  return {box.lo - by, box.hi + by};
}

// Half the surface area: the tree only compares areas, so the factor 2 is left out.
inline float HalfArea(const Aabb& box) {
  const glm::vec3 d = box.hi - box.lo;
  return d.x * d.y + d.y * d.z + d.z * d.x;
}

enum class Kind : std::uint8_t { kBox, kSphere, kCapsule };

// A validated world shape, laid out for the tests below. The rotation of a box is kept as a
// matrix whose columns are the box's axes, so the tests need no quaternion arithmetic.
struct ShapeData {
  Kind kind = Kind::kSphere;
  float radius = 0.0f;   // sphere and capsule
  glm::vec3 p0{0.0f};    // box and sphere: centre; capsule: segment end a
  glm::vec3 p1{0.0f};    // box: half extents; capsule: segment end b
  glm::mat3 axes{1.0f};  // box only
};

Aabb Bounds(const ShapeData& shape);

// A ray with a unit direction and its per-axis reciprocals for slab tests. Zero direction
// components get a large finite reciprocal instead of infinity, so that a slab test never
// computes 0 * infinity.
struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 dir{0.0f};
  glm::vec3 inv{0.0f};
};

Ray MakeRay(glm::vec3 origin, glm::vec3 unitDir);

// Entry parameter of the ray into the box, clipped to [0, maxT]; false if the ray misses the
// box within that range. A ray lying exactly in the plane of a face may be reported as
// missing: use it only where boxes are enlarged beyond the shapes they bound.
inline bool RayAabb(const Ray& ray, const Aabb& box, float maxT, float& tEntry) {
  const glm::vec3 t1 = (box.lo - ray.origin) * ray.inv;
  const glm::vec3 t2 = (box.hi - ray.origin) * ray.inv;
  const glm::vec3 tmin = glm::min(t1, t2);
  const glm::vec3 tmax = glm::max(t1, t2);
  const float enter = glm::max(glm::max(tmin.x, tmin.y), glm::max(tmin.z, 0.0f));
  const float exit = glm::min(glm::min(tmax.x, tmax.y), glm::min(tmax.z, maxT));
  tEntry = enter;
  return enter <= exit;
}

// Distance squared from a point to a box; 0 inside.
inline float DistanceSquared(const Aabb& box, glm::vec3 p) {
  const glm::vec3 d = glm::max(glm::max(box.lo - p, p - box.hi), glm::vec3(0.0f));
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Where the ray first enters the shape, for 0 < t <= maxT. A ray starting inside or on the
// surface does not enter; a ray touching the surface tangentially does.
bool RayShape(const Ray& ray, const ShapeData& shape, float maxT, float& t);

// True if the shape comes within `radius` of `center`.
bool SphereTouches(const ShapeData& shape, glm::vec3 center, float radius);

// An oriented box moving along a unit direction.
struct MovingBox {
  glm::vec3 center{0.0f};
  glm::vec3 halfExtents{0.0f};
  glm::mat3 axes{1.0f};
  glm::vec3 dir{0.0f};
};

enum class CastOutcome : std::uint8_t { kMiss, kStartOverlap, kHit };

// Time of first contact of the moving box with the shape within [0, maxT], to within a small
// tolerance, and a contact point on the shape's surface. kStartOverlap if they already touch.
CastOutcome CastBox(const MovingBox& box, const ShapeData& shape, float maxT, float& t,
                    glm::vec3& point);

}  // namespace pieces::physics::detail
