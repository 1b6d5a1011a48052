// Physics queries for the engine: ray casts, box casts and sphere overlaps against a set of
// collider proxies.
//
// The library knows nothing about game objects. The scene-graph glue owns one proxy per
// collider, keeps its world shape in sync (Update) and maps results back through the proxy id
// or the userData value it chose when adding the proxy.
//
// Conventions shared by every query:
//   * A shape is "touched" at distance <= 0: touching counts as overlapping.
//   * layerMask bit i selects layer i; kAllLayers selects every layer, 0 selects nothing.
//   * Ties are broken by creation order: the proxy added first wins. Every proxy gets a
//     creation number when it is added; numbers are never reused, not even after Remove.
//   * Bad input (NaN or infinity in a vector, a zero-length direction, a negative radius, extent
//     or distance, a zero rotation quaternion) gives no result and a Status other than kOk,
//     so that the caller can log one line with ToString(). The library itself never prints.
//   * Rotations need not be normalised; they are normalised inside.
//   * Queries are const and keep their scratch space on the stack: several threads may query
//     one index at the same time as long as nobody modifies it meanwhile. (The first query
//     after additions takes them in; it does so under a lock, the others waiting for it.)
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace pieces::physics {

// ---------------------------------------------------------------------------------------------
// World-space shapes

// An oriented box. Zero half extents are allowed: a box with every half extent 0 is a point
// and a box with one half extent 0 is a flat rectangle (see Raycast for how rays treat them).
struct Box {
  glm::vec3 center{0.0f};
  glm::vec3 halfExtents{0.5f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // (w, x, y, z): identity
};

struct Sphere {
  glm::vec3 center{0.0f};
  float radius = 0.5f;
};

// Every point within `radius` of the segment a-b. a == b makes it a sphere.
struct Capsule {
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
  float radius = 0.5f;
};

using Shape = std::variant<Box, Sphere, Capsule>;

// ---------------------------------------------------------------------------------------------
// From an object's local collider to a world shape
//
// The object's world transform maps a local point p to position + rotation * (scale * p).
// Colliders are described in the object's local space; the helpers below give the world
// shape. Negative scale components mirror the object, which does not change the shapes, so
// only |scale| matters.
//   * Box: centre = transform(localCenter); half extents = size / 2 * |scale| per axis;
//     rotation = the object's rotation. This is exact: a scaled box is still a box.
//   * Sphere: centre = transform(localCenter); radius = radius * the largest |scale|
//     component. A non-uniformly scaled sphere is an ellipsoid; the sphere encloses it.
//   * Capsule: centre = transform(localCenter); its axis is the object's local X, Y or Z axis
//     (rotated). `height` is the total length along the axis including both caps.
//     World height = height * |scale| of that axis, world radius = radius * the larger |scale|
//     of the two other axes, and the world height is then raised to at least 2 * radius (a
//     capsule cannot be shorter than its two caps).
// The helpers do not validate: a negative size or radius gives a shape that Add and Update
// reject with kNegativeSize.

struct Transform {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};

enum class Axis : std::uint8_t { kX = 0, kY = 1, kZ = 2 };  // anything else is read as kY

Box MakeBox(glm::vec3 localCenter, glm::vec3 size, const Transform& world);
Sphere MakeSphere(glm::vec3 localCenter, float radius, const Transform& world);
Capsule MakeCapsule(glm::vec3 localCenter, float radius, float height, Axis axis,
                    const Transform& world);

// ---------------------------------------------------------------------------------------------
// Results and errors

enum class Status : std::uint8_t {
  kOk,
  kNotFinite,         // NaN or infinity in a vector, radius, extent or rotation
  kZeroDirection,     // the direction cannot be normalised
  kNegativeSize,      // negative radius or half extent
  kNegativeDistance,  // negative maxDistance
  kZeroRotation,      // a rotation quaternion of length 0
  kBadLayer,          // layer outside 0..31
  kUnknownProxy,      // the id was never added, or its proxy has been removed
};

// A short English description, e.g. "direction has zero length", for one log line.
const char* ToString(Status status);

// Identifies a proxy. Ids of removed proxies are never mistaken for later proxies that reuse
// the same storage.
struct ProxyId {
  std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t generation = 0;

  bool IsValid() const { return index != std::numeric_limits<std::uint32_t>::max(); }
  friend bool operator==(ProxyId, ProxyId) = default;
};

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

struct RayHit {
  ProxyId proxy;
  std::uint32_t userData = 0;
  glm::vec3 point{0.0f};  // on the surface of the shape that was hit
  float distance = 0.0f;  // travel along the normalised direction until the hit
};

struct Hit {
  ProxyId proxy;
  std::uint32_t userData = 0;
};

// ---------------------------------------------------------------------------------------------
// The index

class PhysicsIndex {
 public:
  PhysicsIndex();
  ~PhysicsIndex();
  PhysicsIndex(PhysicsIndex&&) noexcept;
  PhysicsIndex& operator=(PhysicsIndex&&) noexcept;
  PhysicsIndex(const PhysicsIndex&) = delete;
  PhysicsIndex& operator=(const PhysicsIndex&) = delete;

  // Adds a proxy. Returns an invalid id (IsValid() false) if the shape or layer is bad; the
  // reason goes to *status when given. Proxies added since the last query are taken in by
  // the next one, all together: filling an index (loading a scene) costs time linear in the
  // number of proxies.
  ProxyId Add(const Shape& shape, std::uint32_t layer, std::uint32_t userData,
              Status* status = nullptr);
  // Moves or reshapes a proxy. Small moves only touch the proxy itself: the index keeps a
  // margin around each shape. Larger ones put it on a short list of changed proxies that
  // queries look through; once that list is long the index reorganises its query layout in
  // linear time (so the cost is spread over the changes). On error the proxy keeps its
  // previous shape.
  Status Update(ProxyId id, const Shape& shape);
  Status SetLayer(ProxyId id, std::uint32_t layer);
  Status Remove(ProxyId id);
  bool Contains(ProxyId id) const;
  std::size_t Count() const;

  // The closest proxy hit by the ray origin + t * normalize(direction), 0 < t <= maxDistance
  // (maxDistance may be +infinity). A ray that starts inside or on the surface of a shape
  // does not hit that shape, but it can hit others. A grazing ray (touching the surface
  // without entering) hits. Flat boxes are hit where the ray crosses them; a point box (all
  // half extents 0) is hit only by a ray passing exactly through it, which in practice means
  // only by rays along a coordinate axis with exactly matching coordinates: do not rely on it.
  std::optional<RayHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                std::uint32_t layerMask, Status* status = nullptr) const;

  // Sweeps an oriented box from `center` along normalize(direction) for up to maxDistance and
  // reports the first shape it meets: distance is the travel until first contact and point a
  // point of contact (on the hit shape's surface). Shapes the box already touches at its start
  // are skipped, so a cast can leave an overlap and still report what lies beyond. Contact is
  // found to within about 1e-5 of the shapes' sizes. Point boxes are met like any other shape.
  std::optional<RayHit> BoxCast(glm::vec3 center, glm::vec3 halfExtents, glm::vec3 direction,
                                glm::quat rotation, float maxDistance, std::uint32_t layerMask,
                                Status* status = nullptr) const;

  // Every proxy whose shape is within `radius` of `center` (touching included), in creation
  // order. `out` is cleared first; reuse one vector across calls to avoid allocation. A radius
  // of 0 tests a point.
  Status OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask,
                       std::vector<Hit>& out) const;

  // For tests: the height of the bounding-volume tree once additions are taken in (0 when
  // empty, 1 for one proxy), and a full consistency check of the index: the tree (parent
  // links, heights, bounds, layer summaries) and every proxy held exactly once by the query
  // structures, with its current box and layer.
  int TreeHeightForTesting() const;
  bool TreeIsValidForTesting() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pieces::physics
