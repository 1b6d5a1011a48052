// Edge cases of the queries, bad input, the local-to-world helpers, and index upkeep under
// Add/Update/SetLayer/Remove checked against a brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/geometry.h"
#include "engine/physics/physics.h"
#include "tests/physics/bullet_world.h"

namespace pieces::physics {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

enum class Query { kRay, kBoxCast, kOverlap };

struct Case {
  std::string name;
  Query query = Query::kRay;
  glm::vec3 at{0.0f};    // ray origin, cast start or sphere centre
  glm::vec3 dir{0.0f};   // ray and cast direction
  glm::vec3 half{0.0f};  // cast box half extents
  float size = 0.0f;     // maximum distance, or sphere radius
  std::uint32_t mask = kAllLayers;
  std::vector<std::uint32_t> expect;  // userData of the hits, in order
  float distance = kNaN;              // checked unless NaN
  Status status = Status::kOk;
  glm::quat rotation = kIdentity;
};

Case Ray(std::string name, glm::vec3 origin, glm::vec3 dir, float maxDistance,
         std::vector<std::uint32_t> expect, float distance, std::uint32_t mask = kAllLayers) {
  return {std::move(name),   Query::kRay, origin, dir, {}, maxDistance, mask,
          std::move(expect), distance};
}
Case Cast(std::string name, glm::vec3 center, glm::vec3 half, glm::vec3 dir,
          std::vector<std::uint32_t> expect, float distance, glm::quat rotation = kIdentity) {
  return {std::move(name), Query::kBoxCast,   center,   dir,         half,    50.0f,
          kAllLayers,      std::move(expect), distance, Status::kOk, rotation};
}
Case Overlap(std::string name, glm::vec3 center, float radius, std::vector<std::uint32_t> expect,
             std::uint32_t mask = kAllLayers) {
  return {std::move(name), Query::kOverlap, center, {}, {}, radius, mask, std::move(expect)};
}
Case Bad(Case c, Status status) {
  c.name += " is rejected";
  c.status = status;
  c.expect.clear();
  c.distance = kNaN;
  return c;
}

// A small scene with one of each case in mind; userData names the proxies in the table.
class EdgeCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The placeholder's slot is reused by the last proxy, so slot order and creation order
    // differ and results must follow creation order.
    const ProxyId placeholder = index_.Add(Sphere{{50, 50, 50}, 1.0f}, 0, 99);
    Add(Box{{0, 0, 0}, {1, 1, 1}, kIdentity}, 0, 1);
    Add(Sphere{{10, 0, 0}, 1.0f}, 1, 2);
    Add(Capsule{{0, 10, -1}, {0, 10, 1}, 0.5f}, 2, 3);
    Add(Box{{0, 0, 20}, {0, 0, 0}, kIdentity}, 3, 4);  // a point
    Add(Box{{5, 0, 0}, {0.5f, 0.5f, 0.5f}, kIdentity}, 4, 5);
    Add(Sphere{{0, -10, 0}, 1.0f}, 5, 6);  // three coincident spheres
    Add(Sphere{{0, -10, 0}, 1.0f}, 5, 7);
    ASSERT_EQ(index_.Remove(placeholder), Status::kOk);
    Add(Sphere{{0, -10, 0}, 1.0f}, 5, 8);
  }

  void Add(const Shape& shape, std::uint32_t layer, std::uint32_t userData) {
    ASSERT_TRUE(index_.Add(shape, layer, userData).IsValid());
  }

  PhysicsIndex index_;
};

TEST_F(EdgeCaseTest, Table) {
  const glm::quat turned = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1));
  const glm::vec3 x(1, 0, 0);
  const glm::vec3 z(0, 0, 1);
  const std::vector<Case> cases = {
      Ray("ray from outside hits the near face", {-5, 0, 0}, x, 50, {1}, 4.0f),
      Ray("ray starting inside skips that box and hits the next", {0, 0, 0}, x, 50, {5}, 4.5f),
      Ray("ray starting on the surface skips that box", {1, 0, 0}, x, 50, {5}, 3.5f),
      Ray("layer mask leaves out the nearer box", {-5, 0, 0}, x, 50, {5}, 9.5f, ~1u),
      Ray("ray tangent to a sphere hits it", {10, 1, -5}, z, 50, {2}, 5.0f),
      Ray("ray passing just outside a sphere misses", {10, 1.001f, -5}, z, 50, {}, kNaN),
      Ray("ray hits a capsule cap", {0, 10, -5}, z, 50, {3}, 3.5f),
      Ray("ray exactly through a point box hits it", {0, 0, 15}, z, 50, {4}, 5.0f),
      Ray("ray passing beside a point box misses", {0.001f, 0, 15}, z, 50, {}, kNaN),
      Ray("maximum distance short of the hit", {-5, 0, 0}, x, 3.9f, {}, kNaN),
      Ray("infinite maximum distance", {-5, 0, 0}, x, kInf, {1}, 4.0f),
      Ray("direction is normalised", {-5, 0, 0}, {7, 0, 0}, 50, {1}, 4.0f),
      Ray("a tie goes to the proxy created first", {0, -10, -5}, z, 50, {6}, 4.0f),
      Cast("box leaving an overlap skips it and meets the next", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, x,
           {5}, 4.0f),
      Cast("rotated box leads with its edge", {-5, 0, 0}, {0.5f, 0.5f, 0.5f}, x, {1},
           4.0f - 0.5f * std::sqrt(2.0f), turned),
      Cast("box meets a point box", {0, 0, 15}, {0.5f, 0.5f, 0.5f}, z, {4}, 4.5f),
      Cast("zero-size box meets a point box it passes through", {0, 0, 15}, {0, 0, 0}, z, {4},
           5.0f),
      Cast("box cast tie goes to the proxy created first", {0, -10, -5}, {0.5f, 0.5f, 0.5f}, z, {6},
           3.5f),
      Cast("box sliding along a face meets it where they first touch", {-5, 0, 1.5f},
           {0.5f, 0.5f, 0.5f}, x, {1}, 3.5f),
      Overlap("sphere touching a face exactly", {0, 0, 3}, 2.0f, {1}),
      Overlap("sphere touching a point box", {0, 0, 20.5f}, 0.5f, {4}),
      Overlap("point inside three spheres, in creation order", {0, -10, 0}, 0.0f, {6, 7, 8}),
      Overlap("everything, in creation order", {0, 0, 0}, 100.0f, {1, 2, 3, 4, 5, 6, 7, 8}),
      Overlap("empty layer mask", {0, 0, 0}, 100.0f, {}, 0u),
      Overlap("layer mask picks one layer", {0, 0, 0}, 100.0f, {6, 7, 8}, 1u << 5),
      Bad(Ray("NaN origin", {kNaN, 0, 0}, x, 50, {}, kNaN), Status::kNotFinite),
      Bad(Ray("zero direction", {-5, 0, 0}, {0, 0, 0}, 50, {}, kNaN), Status::kZeroDirection),
      Bad(Ray("NaN direction", {-5, 0, 0}, {kNaN, 1, 0}, 50, {}, kNaN), Status::kNotFinite),
      Bad(Ray("negative maximum distance", {-5, 0, 0}, x, -1, {}, kNaN), Status::kNegativeDistance),
      Bad(Ray("NaN maximum distance", {-5, 0, 0}, x, kNaN, {}, kNaN), Status::kNotFinite),
      Bad(Cast("negative half extents", {-5, 0, 0}, {0.5f, -0.5f, 0.5f}, x, {}, kNaN),
          Status::kNegativeSize),
      Bad(Cast("zero rotation", {-5, 0, 0}, {0.5f, 0.5f, 0.5f}, x, {}, kNaN, glm::quat(0, 0, 0, 0)),
          Status::kZeroRotation),
      Bad(Cast("zero cast direction", {-5, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {}, kNaN),
          Status::kZeroDirection),
      Bad(Overlap("negative radius", {0, 0, 0}, -1.0f, {}), Status::kNegativeSize),
      Bad(Overlap("NaN centre", {0, kNaN, 0}, 1.0f, {}), Status::kNotFinite),
  };

  std::vector<Hit> hits = {{ProxyId{}, 12345}};  // stale content must be cleared
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = Status::kOk;
    std::vector<std::uint32_t> got;
    float distance = kNaN;
    std::optional<RayHit> hit;
    switch (c.query) {
      case Query::kRay:
        status = Status::kUnknownProxy;  // must be overwritten
        hit = index_.Raycast(c.at, c.dir, c.size, c.mask, &status);
        break;
      case Query::kBoxCast:
        status = Status::kUnknownProxy;
        hit = index_.BoxCast(c.at, c.half, c.dir, c.rotation, c.size, c.mask, &status);
        break;
      case Query::kOverlap:
        status = index_.OverlapSphere(c.at, c.size, c.mask, hits);
        for (const Hit& h : hits) got.push_back(h.userData);
        break;
    }
    if (hit) {
      got.push_back(hit->userData);
      distance = hit->distance;
    }
    EXPECT_EQ(status, c.status) << ToString(status);
    EXPECT_EQ(got, c.expect);
    if (!std::isnan(c.distance)) {
      EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
  }
}

TEST_F(EdgeCaseTest, BadShapesAndStaleIdsAreRejected) {
  Status status = Status::kOk;
  EXPECT_FALSE(index_.Add(Sphere{{0, 0, 0}, -1.0f}, 0, 0, &status).IsValid());
  EXPECT_EQ(status, Status::kNegativeSize);
  EXPECT_FALSE(index_.Add(Capsule{{0, 0, 0}, {kNaN, 0, 0}, 1.0f}, 0, 0, &status).IsValid());
  EXPECT_EQ(status, Status::kNotFinite);
  EXPECT_FALSE(
      index_.Add(Box{{0, 0, 0}, {1, 1, 1}, glm::quat(0, 0, 0, 0)}, 0, 0, &status).IsValid());
  EXPECT_EQ(status, Status::kZeroRotation);
  EXPECT_FALSE(index_.Add(Sphere{{0, 0, 0}, 1.0f}, 32, 0, &status).IsValid());
  EXPECT_EQ(status, Status::kBadLayer);
  EXPECT_EQ(index_.Count(), 8u);

  const ProxyId id = index_.Add(Sphere{{30, 0, 0}, 1.0f}, 0, 42);
  EXPECT_EQ(index_.Update(id, Sphere{{30, 0, 0}, -2.0f}), Status::kNegativeSize);
  EXPECT_EQ(index_.SetLayer(id, 32), Status::kBadLayer);
  // A rejected update leaves the proxy as it was.
  const auto hit = index_.Raycast({30, 0, -5}, {0, 0, 1}, 10, 1u);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->userData, 42u);

  EXPECT_EQ(index_.Remove(id), Status::kOk);
  EXPECT_EQ(index_.Remove(id), Status::kUnknownProxy);
  const ProxyId reuse = index_.Add(Sphere{{30, 0, 0}, 1.0f}, 0, 43);
  EXPECT_EQ(reuse.index, id.index);  // same slot, yet the old id stays dead
  EXPECT_FALSE(index_.Contains(id));
  EXPECT_EQ(index_.Update(id, Sphere{{0, 0, 0}, 1.0f}), Status::kUnknownProxy);
  EXPECT_EQ(index_.SetLayer(id, 1), Status::kUnknownProxy);
  EXPECT_EQ(index_.Remove(ProxyId{}), Status::kUnknownProxy);
  EXPECT_TRUE(index_.TreeIsValidForTesting());
}

TEST(MakeShapeTest, LocalCollidersFollowTheWorldTransform) {
  // Rotation of 90 degrees about Z maps local X to world Y and local Y to world -X.
  const Transform world{
      {1, 2, 3}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)), {2, -3, 0.5f}};
  auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-5f; };

  const Box box = MakeBox({1, 0, 0}, {1, 1, 1}, world);
  EXPECT_TRUE(near(box.center, {1, 4, 3}));
  EXPECT_TRUE(near(box.halfExtents, {1, 1.5f, 0.25f}));
  EXPECT_NEAR(std::abs(glm::dot(box.rotation, world.rotation)), 1.0f, 1e-6f);

  const Sphere sphere = MakeSphere({0, 1, 0}, 1.0f, world);
  EXPECT_TRUE(near(sphere.center, {4, 2, 3}));
  EXPECT_FLOAT_EQ(sphere.radius, 3.0f);  // the largest |scale|

  // Along X: height 2 * 2 = 4, radius 0.5 * max(3, 0.5) = 1.5, segment 4 - 2 * 1.5 = 1.
  const Capsule alongX = MakeCapsule({0, 0, 0}, 0.5f, 2.0f, Axis::kX, world);
  EXPECT_FLOAT_EQ(alongX.radius, 1.5f);
  EXPECT_TRUE((near(alongX.a, {1, 1.5f, 3}) && near(alongX.b, {1, 2.5f, 3})) ||
              (near(alongX.a, {1, 2.5f, 3}) && near(alongX.b, {1, 1.5f, 3})));
  // Along Z: height 0.5 * 0.5 is shorter than the caps (2 * 1.5): it becomes a sphere.
  const Capsule alongZ = MakeCapsule({0, 0, 0}, 0.5f, 0.5f, Axis::kZ, world);
  EXPECT_FLOAT_EQ(alongZ.radius, 1.5f);
  EXPECT_TRUE(near(alongZ.a, {1, 2, 3}) && near(alongZ.b, {1, 2, 3}));
}

// Random upkeep (small moves that stay inside the enlarged boxes, jumps, resizes, layer
// changes, removals and additions), after each round compared with a brute-force scan that
// asks a one-proxy index per shape.
TEST(IndexUpkeepTest, QueriesMatchBruteForceWhileProxiesChange) {
  struct Live {
    ProxyId id;
    std::uint32_t userData;
    std::uint32_t layer;
    glm::vec3 offset;  // accumulated movement applied to the base shape
    Shape base;
    PhysicsIndex single;  // the same shape alone, for the brute-force answer
  };
  auto moved = [](Shape shape, glm::vec3 by) {
    std::visit(
        [&](auto& s) {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Capsule>) {
            s.a += by;
            s.b += by;
          } else {
            s.center += by;
          }
        },
        shape);
    return shape;
  };

  std::mt19937 rng(77);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto fresh = testing::RandomScene(5, 2000, 30.0f);
  std::size_t nextShape = 0;
  PhysicsIndex index;
  std::vector<Live> live;  // in creation order
  std::uint32_t nextUserData = 0;
  auto add = [&]() {
    const auto& object = fresh[nextShape++ % fresh.size()];
    Live l{index.Add(object.shape, object.layer, nextUserData),
           nextUserData,
           object.layer,
           glm::vec3(0.0f),
           object.shape,
           PhysicsIndex()};
    l.single.Add(object.shape, 0, nextUserData);
    ++nextUserData;
    live.push_back(std::move(l));
  };
  for (int i = 0; i < 300; ++i) add();

  std::vector<Hit> got;
  std::vector<Hit> one;
  for (int round = 0; round < 25; ++round) {
    for (Live& l : live) {
      const std::uint32_t roll = rng() % 100;
      if (roll < 40) {
        l.offset += 0.01f * glm::vec3(unit(rng), unit(rng), unit(rng));  // within the margin
      } else if (roll < 50) {
        l.offset += 5.0f * glm::vec3(unit(rng), unit(rng), unit(rng));
      } else if (roll < 53) {
        l.base = fresh[nextShape++ % fresh.size()].shape;  // a different shape altogether
      } else if (roll < 56) {
        l.layer = rng() % 8;
        ASSERT_EQ(index.SetLayer(l.id, l.layer), Status::kOk);
        continue;
      } else {
        continue;
      }
      const Shape shape = moved(l.base, l.offset);
      ASSERT_EQ(index.Update(l.id, shape), Status::kOk);
      ASSERT_EQ(l.single.Update(ProxyId{0, 0}, shape), Status::kOk);
    }
    for (int k = 0; k < 15; ++k) {
      const std::size_t victim = rng() % live.size();
      ASSERT_EQ(index.Remove(live[victim].id), Status::kOk);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    for (int k = 0; k < 15; ++k) add();

    ASSERT_TRUE(index.TreeIsValidForTesting());
    ASSERT_EQ(index.Count(), live.size());
    // The rotations keep the tree within a small factor of the best possible height.
    EXPECT_LE(index.TreeHeightForTesting(), 2.0 * std::log2(static_cast<double>(live.size())) + 2)
        << "round " << round;

    for (int q = 0; q < 40; ++q) {
      const glm::vec3 at(15 * unit(rng), 15 * unit(rng), 15 * unit(rng));
      const glm::vec3 dir = testing::RandomUnitVector(rng);
      const std::uint32_t mask = q % 3 == 0 ? static_cast<std::uint32_t>(rng()) : kAllLayers;
      const glm::vec3 half(0.5f + 0.4f * unit(rng), 0.5f, 0.3f);
      const glm::quat rotation = testing::RandomRotation(rng);
      const float radius = 2.0f + unit(rng);

      // Brute force: first the smallest distance, then the earliest creation.
      std::optional<RayHit> rayBest;
      std::optional<RayHit> castBest;
      std::vector<std::uint32_t> overlapAll;
      for (Live& l : live) {
        if ((mask & (1u << l.layer)) == 0) continue;
        const auto r = l.single.Raycast(at, dir, 40.0f, kAllLayers);
        if (r && (!rayBest || r->distance < rayBest->distance)) rayBest = r;
        const auto c = l.single.BoxCast(at, half, dir, rotation, 40.0f, kAllLayers);
        if (c && (!castBest || c->distance < castBest->distance)) castBest = c;
        l.single.OverlapSphere(at, radius, kAllLayers, one);
        if (!one.empty()) overlapAll.push_back(l.userData);
      }
      const auto ray = index.Raycast(at, dir, 40.0f, mask);
      const auto cast = index.BoxCast(at, half, dir, rotation, 40.0f, mask);
      index.OverlapSphere(at, radius, mask, got);
      std::vector<std::uint32_t> overlapGot;
      for (const Hit& h : got) overlapGot.push_back(h.userData);

      ASSERT_EQ(ray.has_value(), rayBest.has_value()) << "round " << round << " query " << q;
      if (ray) {
        EXPECT_EQ(ray->userData, rayBest->userData);
        EXPECT_FLOAT_EQ(ray->distance, rayBest->distance);
      }
      ASSERT_EQ(cast.has_value(), castBest.has_value()) << "round " << round << " query " << q;
      if (cast) {
        EXPECT_EQ(cast->userData, castBest->userData);
        EXPECT_FLOAT_EQ(cast->distance, castBest->distance);
      }
      EXPECT_EQ(overlapGot, overlapAll);
    }
  }
}

// The index keeps proxies in several places depending on their history (waiting additions,
// recently changed ones, ones moved within their neighbourhood, ones in the built layout) and
// reorganises now and then, in parts or from scratch. None of that may show in the answers:
// after every round of changes, each query must answer exactly (same proxy, same bits of
// distance and point, same lists) what an index freshly filled with the current shapes, in
// the same creation order, answers.
TEST(IndexUpkeepTest, ChangedIndexAnswersExactlyLikeAFreshOne) {
  struct Live {
    ProxyId id;
    std::uint32_t userData;
    testing::SceneObject object;
  };
  auto shifted = [](Shape shape, glm::vec3 by) {
    std::visit(
        [&](auto& s) {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Capsule>) {
            s.a += by;
            s.b += by;
          } else {
            s.center += by;
          }
        },
        shape);
    return shape;
  };
  constexpr float kSide = 40.0f;
  std::mt19937 rng(2024);
  auto unit = [&rng]() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); };
  auto vector = [&unit]() { return glm::vec3(unit(), unit(), unit()); };
  const auto shapes = testing::RandomScene(9, 3000, kSide);
  std::size_t nextShape = 0;
  std::uint32_t nextUserData = 0;
  PhysicsIndex index;
  std::vector<Live> live;  // in creation order
  auto add = [&]() {
    const testing::SceneObject& object = shapes[nextShape++ % shapes.size()];
    live.push_back({index.Add(object.shape, object.layer, nextUserData), nextUserData, object});
    ++nextUserData;
  };
  for (int i = 0; i < 1200; ++i) add();

  // How many proxies each round changes, and how: small steps often stay within a proxy's
  // margin or its neighbourhood, larger ones and jumps go to the recent list, and a round
  // that changes most proxies makes the index rebuild from scratch.
  struct Round {
    int moved;
    float step;  // < 0: jump anywhere
    int added;
    int removed;
    bool query;  // whether a query comes before the comparison (which then settles additions)
  };
  const std::vector<Round> rounds = {
      {100, 0.05f, 0, 0, true},     {100, 0.5f, 30, 10, false}, {40, -1.0f, 5, 5, true},
      {900, 0.3f, 0, 0, false},     {100, 0.05f, 60, 0, true},  {300, 2.0f, 0, 100, false},
      {50, -1.0f, 400, 0, false},   {100, 0.1f, 20, 20, true},  {1000, -1.0f, 0, 0, true},
      {200, 0.05f, 10, 300, false},
  };
  std::vector<Hit> got;
  std::vector<Hit> want;
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    const Round& round = rounds[r];
    SCOPED_TRACE("round " + std::to_string(r));
    for (int k = 0; k < round.moved && !live.empty(); ++k) {
      Live& l = live[rng() % live.size()];
      const std::uint32_t roll = rng() % 10;
      if (roll == 0) {
        l.object.layer = rng() % 8;
        ASSERT_EQ(index.SetLayer(l.id, l.object.layer), Status::kOk);
        continue;
      }
      if (roll == 1) {
        l.object.shape = shapes[rng() % shapes.size()].shape;
      } else if (round.step < 0.0f) {
        l.object.shape = shifted(l.object.shape, 0.5f * kSide * vector());
      } else {
        l.object.shape = shifted(l.object.shape, round.step * vector());
      }
      ASSERT_EQ(index.Update(l.id, l.object.shape), Status::kOk);
    }
    for (int k = 0; k < round.added; ++k) add();
    // Removals take from everywhere, the additions just made (still waiting) included.
    for (int k = 0; k < round.removed && !live.empty(); ++k) {
      const std::size_t victim = rng() % live.size();
      ASSERT_EQ(index.Remove(live[victim].id), Status::kOk);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    ASSERT_TRUE(index.TreeIsValidForTesting());
    if (round.query) index.OverlapSphere(glm::vec3(0.0f), 1.0f, kAllLayers, got);

    PhysicsIndex fresh;
    for (const Live& l : live) fresh.Add(l.object.shape, l.object.layer, l.userData);
    ASSERT_EQ(index.Count(), fresh.Count());
    for (int q = 0; q < 150; ++q) {
      const glm::vec3 at = 0.5f * kSide * vector();
      const glm::vec3 dir = testing::RandomUnitVector(rng);
      const std::uint32_t mask = q % 4 == 0 ? static_cast<std::uint32_t>(rng()) : kAllLayers;
      const glm::vec3 half(0.2f + 0.5f * std::abs(unit()), 0.4f, 0.3f);
      const glm::quat rotation = testing::RandomRotation(rng);
      auto same = [&](const std::optional<RayHit>& a, const std::optional<RayHit>& b) {
        return a.has_value() == b.has_value() &&
               (!a ||
                (a->userData == b->userData && a->distance == b->distance && a->point == b->point));
      };
      EXPECT_TRUE(same(index.Raycast(at, dir, 30.0f, mask), fresh.Raycast(at, dir, 30.0f, mask)))
          << "ray " << q;
      EXPECT_TRUE(same(index.BoxCast(at, half, dir, rotation, 15.0f, mask),
                       fresh.BoxCast(at, half, dir, rotation, 15.0f, mask)))
          << "box cast " << q;
      const float radius = 3.0f * std::abs(unit());
      index.OverlapSphere(at, radius, mask, got);
      fresh.OverlapSphere(at, radius, mask, want);
      std::vector<std::uint32_t> a;
      std::vector<std::uint32_t> b;
      for (const Hit& h : got) a.push_back(h.userData);
      for (const Hit& h : want) b.push_back(h.userData);
      EXPECT_EQ(a, b) << "sphere " << q;
    }
    ASSERT_TRUE(index.TreeIsValidForTesting());
  }
}

// A box cast that reaches shapes hit at the same distance keeps the one created first, so the
// exact test of the second one is limited to the distance of the first: a cast limited to
// exactly the distance it reports must still report it, whatever rounding that distance got.
// Otherwise which of two equal hits wins depends on the order the index meets them.
TEST(CastBoxTest, CastLimitedToItsOwnDistanceStillHits) {
  std::mt19937 rng(31);
  const auto shapes = testing::RandomScene(17, 400, 20.0f);
  int hits = 0;
  int lost = 0;
  for (const testing::SceneObject& object : shapes) {
    detail::ShapeData data;
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, Box>) {
            data.kind = detail::Kind::kBox;
            data.p0 = s.center;
            data.p1 = s.halfExtents;
            data.axes = glm::mat3_cast(glm::normalize(s.rotation));
          } else if constexpr (std::is_same_v<S, Sphere>) {
            data.kind = detail::Kind::kSphere;
            data.p0 = s.center;
            data.radius = s.radius;
          } else {
            data.kind = detail::Kind::kCapsule;
            data.p0 = s.a;
            data.p1 = s.b;
            data.radius = s.radius;
          }
        },
        object.shape);
    for (int q = 0; q < 10; ++q) {
      detail::MovingBox box;
      const glm::vec3 target = detail::Bounds(data).lo + detail::Bounds(data).hi;
      box.dir = testing::RandomUnitVector(rng);
      box.center = 0.5f * target - 25.0f * box.dir +
                   glm::vec3(std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng));
      box.halfExtents = glm::vec3(0.3f, 0.5f, 0.2f);
      box.axes = glm::mat3_cast(testing::RandomRotation(rng));
      float t = 0.0f;
      glm::vec3 point(0.0f);
      if (detail::CastBox(box, data, 50.0f, t, point) != detail::CastOutcome::kHit) continue;
      ++hits;
      float again = 0.0f;
      if (detail::CastBox(box, data, t, again, point) != detail::CastOutcome::kHit || again != t) {
        ++lost;
      }
    }
  }
  EXPECT_GT(hits, 1000);
  EXPECT_EQ(lost, 0) << "of " << hits << " hits";
}

// Shapes hit at the same distance: the one created first wins, from every direction and
// whichever of them the index happens to test first.
TEST(IndexTieTest, CastsAtCoincidentShapesReportTheFirstCreated) {
  std::mt19937 rng(5);
  const glm::quat turned = glm::angleAxis(0.4f, glm::normalize(glm::vec3(1, 2, 3)));
  const std::vector<Shape> shapes = {
      Box{{3, 1, 2}, {0.7f, 0.4f, 0.9f}, turned},
      Sphere{{-4, 2, 1}, 0.8f},
      Capsule{{1, -3, -2}, {1.5f, -2, -1}, 0.5f},
  };
  auto shifted = [](Shape shape, glm::vec3 by) {
    std::visit(
        [&](auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Capsule>) {
            v.a += by;
            v.b += by;
          } else {
            v.center += by;
          }
        },
        shape);
    return shape;
  };
  // Eight copies of each, created one shape after the other (copy c of shape s is 8 s + c)
  // away from each other, then moved onto one place last one first, so that the index
  // meets the later copies first.
  PhysicsIndex index;
  std::vector<ProxyId> ids;
  for (std::uint32_t s = 0; s < shapes.size(); ++s) {
    for (std::uint32_t c = 0; c < 8; ++c) {
      ids.push_back(index.Add(shifted(shapes[s], glm::vec3(0, 0, 10.0f * (1 + c))), 0, 8 * s + c));
    }
  }
  std::vector<Hit> hits;
  index.OverlapSphere(glm::vec3(0.0f), 1.0f, kAllLayers, hits);
  for (std::size_t i = ids.size(); i-- > 0;) {
    ASSERT_EQ(index.Update(ids[i], shapes[i / 8]), Status::kOk);
  }
  for (std::uint32_t s = 0; s < shapes.size(); ++s) {
    SCOPED_TRACE("shape " + std::to_string(s));
    const glm::vec3 centre = s == 0   ? glm::vec3(3, 1, 2)
                             : s == 1 ? glm::vec3(-4, 2, 1)
                                      : glm::vec3(1.25f, -2.5f, -1.5f);
    for (int q = 0; q < 100; ++q) {
      const glm::vec3 dir = testing::RandomUnitVector(rng);
      const glm::vec3 from = centre - 6.0f * dir;
      const auto cast = index.BoxCast(from, glm::vec3(0.2f, 0.3f, 0.1f), dir,
                                      testing::RandomRotation(rng), 20.0f, kAllLayers);
      const auto ray = index.Raycast(from, dir, 20.0f, kAllLayers);
      // Other shapes may come first from some directions; among the copies, the first.
      if (cast && cast->userData / 8 == s) {
        EXPECT_EQ(cast->userData, 8 * s) << "cast " << q;
      }
      if (ray && ray->userData / 8 == s) {
        EXPECT_EQ(ray->userData, 8 * s) << "ray " << q;
      }
    }
  }
}

// Additions are taken in by the first query after them. Queries are const and may run on
// several threads at once, so several first queries may arrive together: they must all see
// every proxy, and answer what the same queries answer one after another.
TEST(IndexThreadTest, FirstQueriesFromSeveralThreadsAgree) {
  const auto scene = testing::RandomScene(21, 3000, 40.0f);
  std::mt19937 rng(8);
  std::vector<std::pair<glm::vec3, glm::vec3>> rays;
  for (int q = 0; q < 300; ++q) {
    const glm::vec3 at(std::uniform_real_distribution<float>(-20.0f, 20.0f)(rng), 0.0f,
                       std::uniform_real_distribution<float>(-20.0f, 20.0f)(rng));
    rays.emplace_back(at, testing::RandomUnitVector(rng));
  }
  // userData of the ray hits and of the proxies near the ray origins, one list per query.
  using Answers = std::vector<std::vector<std::uint32_t>>;
  auto ask = [&rays](const PhysicsIndex& index) {
    Answers answers;
    std::vector<Hit> near;
    for (const auto& [at, dir] : rays) {
      std::vector<std::uint32_t> answer;
      if (const auto hit = index.Raycast(at, dir, 40.0f, kAllLayers)) {
        answer.push_back(hit->userData);
      }
      index.OverlapSphere(at, 2.0f, kAllLayers, near);
      for (const Hit& h : near) answer.push_back(h.userData);
      answers.push_back(answer);
    }
    return answers;
  };
  PhysicsIndex reference;
  for (std::size_t i = 0; i < scene.size(); ++i) {
    reference.Add(scene[i].shape, scene[i].layer, static_cast<std::uint32_t>(i));
  }
  const Answers expected = ask(reference);

  for (int attempt = 0; attempt < 5; ++attempt) {
    PhysicsIndex index;
    for (std::size_t i = 0; i < scene.size(); ++i) {
      index.Add(scene[i].shape, scene[i].layer, static_cast<std::uint32_t>(i));
    }
    std::vector<Answers> answers(4);
    std::vector<std::thread> threads;
    for (Answers& a : answers) threads.emplace_back([&a, &ask, &index] { a = ask(index); });
    for (std::thread& t : threads) t.join();
    for (const Answers& a : answers) EXPECT_EQ(a, expected) << "attempt " << attempt;
    EXPECT_TRUE(index.TreeIsValidForTesting());
  }
}

}  // namespace
}  // namespace pieces::physics
