// Our queries against Bullet's on random scenes: the same closest proxy and distance for rays,
// the same first proxy for box casts (shapes overlapping the box at its start are skipped on
// both sides) and the same sets for sphere overlaps. Each scene is asked once straight after
// it was added, and once after our index went through many moves, reshapes, layer changes,
// additions and removals that end with every proxy back where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "engine/physics/physics.h"
#include "tests/physics/bullet_world.h"

namespace pieces::physics {
namespace {

using testing::BulletWorld;
using testing::RandomRotation;
using testing::RandomUnitVector;

constexpr float kSide = 40.0f;

// Collects disagreements and reports the first few, so one systematic fault does not print
// thousands of lines.
class Mismatches {
 public:
  void Add(const std::string& what) {
    ++count_;
    if (count_ <= 8) text_ += what + "\n";
  }
  int count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  int count_ = 0;
  std::string text_;
};

std::string Describe(glm::vec3 v) {
  std::ostringstream s;
  s.precision(9);
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

struct Setting {
  std::uint32_t seed = 0;
  bool changed = false;  // the index goes through many changes before the queries
};

void PrintTo(const Setting& setting, std::ostream* out) {
  *out << "seed " << setting.seed << (setting.changed ? " after changes" : "");
}

Shape Shifted(Shape shape, glm::vec3 by) {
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
}

glm::vec3 CentreOf(const Shape& shape) {
  if (const auto* capsule = std::get_if<Capsule>(&shape)) return 0.5f * (capsule->a + capsule->b);
  if (const auto* box = std::get_if<Box>(&shape)) return box->center;
  return std::get<Sphere>(shape).center;
}

class BulletDifferentialTest : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    const Setting setting = GetParam();
    scene_ = testing::RandomScene(setting.seed, 500, kSide);
    for (std::size_t i = 0; i < scene_.size(); ++i) {
      ids_.push_back(index_.Add(scene_[i].shape, scene_[i].layer, static_cast<std::uint32_t>(i)));
      ASSERT_TRUE(ids_.back().IsValid());
    }
    if (setting.changed) {
      Change(setting.seed);
      if (HasFatalFailure()) return;
    }
    for (const auto& object : scene_) bullet_.Add(object.shape, object.layer);
    rng_.seed(setting.seed * 7919u + 1u);
  }

  // Rounds of changes of every kind, so that the queries meet proxies wherever the index may
  // keep them. In the last ten rounds a tenth of the proxies at a time go back to their
  // first shape and layer and stay there; temporary proxies come and go throughout. The
  // scene in the end is the one first added, in an index that has been through all this.
  void Change(std::uint32_t seed) {
    std::mt19937 rng(seed * 104729u + 3u);
    auto unit = [&rng]() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); };
    auto vector = [&unit]() { return glm::vec3(unit(), unit(), unit()); };
    const auto others = testing::RandomScene(seed + 1000u, 200, kSide);
    auto other = [&]() { return others[rng() % others.size()]; };
    std::vector<testing::SceneObject> now = scene_;
    std::vector<ProxyId> temporary;
    std::vector<Hit> hits;
    constexpr int kRounds = 40;
    constexpr int kRestoring = 10;
    for (int round = 0; round < kRounds; ++round) {
      const int restored = round - (kRounds - kRestoring);  // groups 0..restored are back
      for (std::size_t i = 0; i < now.size(); ++i) {
        testing::SceneObject& object = now[i];
        const int group = static_cast<int>(i % kRestoring);
        if (group < restored) continue;
        if (group == restored) {
          object = scene_[i];
          ASSERT_EQ(index_.Update(ids_[i], object.shape), Status::kOk);
          ASSERT_EQ(index_.SetLayer(ids_[i], object.layer), Status::kOk);
          continue;
        }
        const std::uint32_t roll = rng() % 100;
        if (roll < 30) {
          object.shape = Shifted(object.shape, 0.05f * vector());  // mostly within the margin
        } else if (roll < 36) {
          object.shape = Shifted(object.shape, 1.0f * vector());
        } else if (roll < 40) {  // anywhere in the scene
          object.shape = Shifted(object.shape, 0.5f * kSide * vector() - CentreOf(object.shape));
        } else if (roll < 42) {
          object.shape = other().shape;
        } else if (roll < 44) {
          object.layer = rng() % 8;
          ASSERT_EQ(index_.SetLayer(ids_[i], object.layer), Status::kOk);
          continue;
        } else {
          continue;
        }
        ASSERT_EQ(index_.Update(ids_[i], object.shape), Status::kOk);
      }
      // A batch of additions, some changed or removed again before any query.
      for (int k = 0; k < 25; ++k) {
        const auto object = other();
        temporary.push_back(
            index_.Add(object.shape, object.layer, 1000u + static_cast<std::uint32_t>(k)));
      }
      for (int k = 0; k < 9; ++k) {
        const std::size_t t = rng() % temporary.size();
        if (k % 3 == 0) {
          ASSERT_EQ(index_.Update(temporary[t], Shifted(other().shape, vector())), Status::kOk);
        } else if (k % 3 == 1) {
          ASSERT_EQ(index_.SetLayer(temporary[t], rng() % 8), Status::kOk);
        } else {
          ASSERT_EQ(index_.Remove(temporary[t]), Status::kOk);
          temporary.erase(temporary.begin() + static_cast<std::ptrdiff_t>(t));
        }
      }
      if (round % 4 == 3 || round == kRounds - 1) {
        const std::size_t leaving = round == kRounds - 1 ? temporary.size() : temporary.size() / 2;
        for (std::size_t t = 0; t < leaving; ++t) {
          ASSERT_EQ(index_.Remove(temporary[t]), Status::kOk);
        }
        temporary.erase(temporary.begin(),
                        temporary.begin() + static_cast<std::ptrdiff_t>(leaving));
      }
      // Queries now and then, so that additions are taken in at different points.
      if (round % 3 == 0) index_.OverlapSphere(0.5f * kSide * vector(), 2.0f, kAllLayers, hits);
      ASSERT_TRUE(index_.TreeIsValidForTesting()) << "round " << round;
    }
    ASSERT_EQ(index_.Count(), scene_.size());
  }

  glm::vec3 RandomPoint(float extent) {
    std::uniform_real_distribution<float> u(-0.5f * extent, 0.5f * extent);
    return {u(rng_), u(rng_), u(rng_)};
  }
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  // Mostly every layer, sometimes a random subset, so both paths of the layer filter run.
  std::uint32_t RandomMask() {
    return rng_() % 4 == 0 ? static_cast<std::uint32_t>(rng_()) : kAllLayers;
  }

  PhysicsIndex index_;
  BulletWorld bullet_;
  std::vector<ProxyId> ids_;
  std::vector<testing::SceneObject> scene_;
  std::mt19937 rng_;
};

TEST_P(BulletDifferentialTest, RaysFindTheSameClosestProxyAndDistance) {
  Mismatches bad;
  int hits = 0;
  int slack = 0;
  int falseHits = 0;
  for (int q = 0; q < 4000; ++q) {
    const glm::vec3 origin = RandomPoint(kSide);
    const glm::vec3 dir = RandomUnitVector(rng_);
    const float maxDistance = Uniform(5.0f, 60.0f);
    const std::uint32_t mask = RandomMask();
    const auto ours = index_.Raycast(origin, dir, maxDistance, mask);
    const auto ref = bullet_.Raycast(origin, dir, maxDistance, mask);
    const std::string where =
        "ray " + std::to_string(q) + " from " + Describe(origin) + " dir " + Describe(dir) + ": ";
    // Disagreements explained by Bullet's slack (see BulletWorld::Raycast), confirmed with
    // Bullet's exact distances, are counted and set aside.
    if (ref) falseHits += ref->falseHits;
    if (ours && (!ref || static_cast<int>(ours->userData) != ref->object) &&
        bullet_.PointSeparation(static_cast<int>(ours->userData), origin) < 0.02f) {
      ++slack;
      continue;
    }
    if (ours.has_value() != ref.has_value()) {
      bad.Add(where + (ours ? "only we hit " + std::to_string(ours->userData) + " at " +
                                  std::to_string(ours->distance)
                            : "only Bullet hits " + std::to_string(ref->object) + " at " +
                                  std::to_string(ref->distance)));
      continue;
    }
    if (!ours) continue;
    ++hits;
    const int mine = static_cast<int>(ours->userData);
    // A different proxy is only acceptable as a tie: Bullet's polished distance to ours equal.
    const float mineByBullet =
        mine == ref->object
            ? ref->distance
            : bullet_.PolishRayDistance(mine, origin, dir, ours->distance).value_or(-1.0f);
    if (std::abs(ours->distance - ref->distance) > 1e-4f ||
        std::abs(mineByBullet - ref->distance) > 1e-4f) {
      bad.Add(where + "we hit " + std::to_string(mine) + " (kind " +
              std::to_string(scene_[ours->userData].shape.index()) + ") at " +
              std::to_string(ours->distance) + ", Bullet " + std::to_string(ref->object) + " at " +
              std::to_string(ref->distance));
    }
    EXPECT_LT(glm::length(ours->point - (origin + dir * ours->distance)), 1e-4f);
  }
  EXPECT_EQ(bad.count(), 0) << bad.text();
  EXPECT_GT(hits, 1000);  // the scene is dense enough for the comparison to mean something
  EXPECT_LT(slack, 40);
  EXPECT_LT(falseHits, 40);
}

TEST_P(BulletDifferentialTest, BoxCastsMeetTheSameFirstProxy) {
  Mismatches bad;
  int hits = 0;
  int startOverlaps = 0;
  int falseHits = 0;
  std::vector<Hit> near;
  for (int q = 0; q < 2000; ++q) {
    const glm::vec3 center = RandomPoint(kSide);
    const glm::vec3 half(Uniform(0.05f, 1.5f), Uniform(0.05f, 1.5f), Uniform(0.05f, 1.5f));
    const glm::quat rotation = RandomRotation(rng_);
    const glm::vec3 dir = RandomUnitVector(rng_);
    const float maxDistance = Uniform(2.0f, 30.0f);
    const std::uint32_t mask = RandomMask();
    const auto ours = index_.BoxCast(center, half, dir, rotation, maxDistance, mask);
    const auto ref = bullet_.BoxCast(center, half, dir, rotation, maxDistance, mask, true);
    if (!bullet_.OverlapBox(center, half, rotation, mask).empty()) ++startOverlaps;
    if (ref) falseHits += ref->falseHits;
    const std::string where = "cast " + std::to_string(q) + " from " + Describe(center) + ": ";
    if (ours.has_value() != ref.has_value()) {
      bad.Add(where + (ours ? "only we hit " + std::to_string(ours->userData) + " at " +
                                  std::to_string(ours->distance)
                            : "only Bullet hits " + std::to_string(ref->object) + " at " +
                                  std::to_string(ref->distance)));
      continue;
    }
    if (!ours) continue;
    ++hits;
    // Bullet stops short of contact (1e-3 across the gap, more when the box moves at a slant to
    // it), never beyond it. Bullet's contact test confirms that we stop at contact with our
    // proxy; a different proxy than Bullet's is only acceptable as a tie.
    const int mine = static_cast<int>(ours->userData);
    const float ahead = ours->distance - ref->distance;
    if (ahead < -1e-3f || ahead > 0.05f || (mine != ref->object && ahead > 1e-2f) ||
        !bullet_.Touches(mine, center + dir * ours->distance, half, rotation, 2e-3f)) {
      bad.Add(where + "we hit " + std::to_string(mine) + " at " + std::to_string(ours->distance) +
              ", Bullet " + std::to_string(ref->object) + " at " + std::to_string(ref->distance));
    }
    // The contact point lies on the shape that was hit.
    index_.OverlapSphere(ours->point, 1e-3f, kAllLayers, near);
    EXPECT_TRUE(
        std::any_of(near.begin(), near.end(), [&](const Hit& h) { return h.proxy == ours->proxy; }))
        << where << "contact point " << Describe(ours->point) << " is off the shape";
  }
  EXPECT_EQ(bad.count(), 0) << bad.text();
  EXPECT_GT(hits, 500);
  EXPECT_GT(startOverlaps, 100);  // the skipping rule was exercised
  EXPECT_LT(falseHits, 20);
}

TEST_P(BulletDifferentialTest, SphereOverlapsFindTheSameSets) {
  Mismatches bad;
  std::vector<Hit> inner;
  std::vector<Hit> exact;
  std::vector<Hit> outer;
  int found = 0;
  for (int q = 0; q < 3000; ++q) {
    const glm::vec3 center = RandomPoint(kSide);
    const float radius = Uniform(0.1f, 5.0f);
    const std::uint32_t mask = RandomMask();
    const std::vector<int> ref = bullet_.OverlapSphere(center, radius, mask);
    ASSERT_EQ(index_.OverlapSphere(center, radius, mask, exact), Status::kOk);
    // Bullet's narrow phase is approximate near contact: its set has to lie between ours for
    // a slightly smaller and a slightly larger sphere.
    index_.OverlapSphere(center, radius - 1e-4f, mask, inner);
    index_.OverlapSphere(center, radius + 1e-4f, mask, outer);
    auto userData = [](const std::vector<Hit>& hits) {
      std::vector<int> v;
      for (const Hit& h : hits) v.push_back(static_cast<int>(h.userData));
      return v;
    };
    const std::vector<int> in = userData(inner);
    const std::vector<int> all = userData(exact);
    const std::vector<int> out = userData(outer);
    found += static_cast<int>(exact.size());
    // userData is the creation index here, so creation order means ascending userData, which
    // std::includes below also needs.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    if (!std::includes(ref.begin(), ref.end(), in.begin(), in.end()) ||
        !std::includes(out.begin(), out.end(), ref.begin(), ref.end())) {
      std::string ids;
      for (int i : all) ids += std::to_string(i) + " ";
      ids += "| Bullet: ";
      for (int i : ref) ids += std::to_string(i) + " ";
      bad.Add("sphere " + std::to_string(q) + " at " + Describe(center) + " r " +
              std::to_string(radius) + ": ours " + ids);
    }
  }
  EXPECT_EQ(bad.count(), 0) << bad.text();
  EXPECT_GT(found, 3000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BulletDifferentialTest,
                         ::testing::Values(Setting{1u}, Setting{2u}, Setting{3u}));
INSTANTIATE_TEST_SUITE_P(AfterChanges, BulletDifferentialTest,
                         ::testing::Values(Setting{1u, true}, Setting{2u, true},
                                           Setting{3u, true}));

}  // namespace
}  // namespace pieces::physics
