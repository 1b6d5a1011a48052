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
};

class BulletWorld {
 public:
  BulletWorld();
  ~BulletWorld();
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  // Objects are numbered 0, 1, ... in the order added.
  void Add(const Shape& shape, std::uint32_t layer);

  // Bullet's closest hit. Its ray-versus-convex routine stops up to about 1e-2 before the
  // surface, so the distance is then polished with PolishRayDistance.
  std::optional<ReferenceHit> Raycast(glm::vec3 origin, glm::vec3 unitDir, float maxDistance,
                                      std::uint32_t layerMask) const;
  // Where the ray enters the object near `guess`, found by bisection on Bullet's signed
  // distance from a point to the object (GJK/EPA), which is accurate to about 1e-6.
  float PolishRayDistance(int object, glm::vec3 origin, glm::vec3 unitDir, float guess) const;
  // Bullet's signed distance between a box and an object (negative when they overlap).
  float BoxSeparation(int object, glm::vec3 center, glm::vec3 halfExtents,
                      glm::quat rotation) const;
  // With skipStartOverlaps, objects the box touches at its start are left out first (Bullet
  // itself would report them at distance 0).
  std::optional<ReferenceHit> BoxCast(glm::vec3 center, glm::vec3 halfExtents, glm::vec3 unitDir,
                                      glm::quat rotation, float maxDistance,
                                      std::uint32_t layerMask, bool skipStartOverlaps) const;
  // Sorted object indices within `radius` of `center`.
  std::vector<int> OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask) const;
  // Sorted object indices touching the box.
  std::vector<int> OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                              std::uint32_t layerMask) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pieces::physics::testing
