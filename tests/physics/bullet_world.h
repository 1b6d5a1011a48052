// Reference answers from Bullet for the physics tests and benchmarks, and the random scenes both
// use. Bullet is only ever linked here, never into pieces_physics.
//
// Shapes are given to Bullet as the same world shapes our index receives. Boxes get a zero
// collision margin so that Bullet sees sharp boxes, not boxes with rounded corners.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "engine/physics/physics.h"

class btCollisionObject;
class btCollisionWorld;

namespace pieces::physics::testing {

struct SceneObject {
  Shape shape;
  std::uint32_t layer = 0;
};

// `count` colliders spread through a cube of side `side` centred on the origin: boxes, spheres
// and capsules with random sizes, rotations and non-uniform scales, built through the Make*
// helpers, on random layers 0..7.
std::vector<SceneObject> RandomScene(std::uint32_t seed, int count, float side);

glm::vec3 RandomUnitVector(std::mt19937& rng);
glm::quat RandomRotation(std::mt19937& rng);

// Bullet's answer for a query: the index of the object (in the order added) and the distance.
struct ReferenceHit {
  int object = -1;
  float distance = 0.0f;
  int falseHits = 0;  // hits Bullet reported and then refuted itself (see Raycast, BoxCast)
};

class BulletWorld {
 public:
  BulletWorld();
  ~BulletWorld();
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  // Objects are numbered 0, 1, ... in the order added; getUserIndex() gives the number.
  void Add(const Shape& shape, std::uint32_t layer);

  // The plain Bullet objects, for benchmarks that call Bullet directly.
  btCollisionWorld& World();
  btCollisionObject& Object(int object);

  // Bullet's closest hit. Its ray-versus-convex routine has slack: it stops up to about 1e-2
  // before the surface, ignores shapes whose surface the ray starts that close to, and reports
  // some false hits. Distances are polished with PolishRayDistance and false hits dropped.
  std::optional<ReferenceHit> Raycast(glm::vec3 origin, glm::vec3 unitDir, float maxDistance,
                                      std::uint32_t layerMask) const;
  // Where the ray enters the object near `guess`: Bullet's slab test for boxes, Newton steps
  // on Bullet's point-to-shape distance (GJK) for spheres and capsules. Accurate to about
  // 1e-6; nullopt if the ray does not enter the object there.
  std::optional<float> PolishRayDistance(int object, glm::vec3 origin, glm::vec3 unitDir,
                                         float guess) const;
  // Bullet's signed distance from a point to an object (negative inside).
  float PointSeparation(int object, glm::vec3 point) const;
  // With skipStartOverlaps, objects the box touches at its start are left out first (Bullet
  // itself would report them at distance 0). Bullet's sweep also reports some objects the
  // box only passes close to; its contact test refutes those and they are dropped.
  std::optional<ReferenceHit> BoxCast(glm::vec3 center, glm::vec3 halfExtents, glm::vec3 unitDir,
                                      glm::quat rotation, float maxDistance,
                                      std::uint32_t layerMask, bool skipStartOverlaps) const;
  // Sorted object indices within `radius` of `center`.
  std::vector<int> OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask) const;
  // Sorted object indices within `within` of the box (touching when 0).
  std::vector<int> OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                              std::uint32_t layerMask, float within = 0.0f) const;
  // Whether Bullet's contact test finds the box within `within` of the object.
  bool Touches(int object, glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
               float within = 0.0f) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pieces::physics::testing
