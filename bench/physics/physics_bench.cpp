// Per-query cost of our physics index against Bullet (btCollisionWorld with btDbvtBroadphase)
// on the same static scenes of 1,000 and 10,000 colliders, the cost of moving 100 proxies a
// frame, and of filling an empty index with 1,000 to 100,000. Each benchmark iteration is one query
// (or one frame of moves); queries cycle through a fixed, pre-generated list so both sides answer
// exactly the same questions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "engine/physics/physics.h"
#include "tests/physics/bullet_world.h"

namespace pieces::physics {
namespace {

using testing::BulletWorld;

btVector3 Bt(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
btQuaternion Bt(glm::quat q) {
  return {q.x, q.y, q.z, q.w};
}

struct QuerySet {
  glm::vec3 at;
  glm::vec3 dir;
  glm::vec3 half;
  glm::quat rotation;
  float radius;
};

// One scene per collider count, built once and shared by all benchmarks. The density stays
// the same: the cube grows with the count.
struct Scene {
  explicit Scene(int count) {
    side = 60.0f * std::cbrt(static_cast<float>(count) / 1000.0f);
    objects = testing::RandomScene(1234, count, side);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      ids.push_back(index.Add(objects[i].shape, objects[i].layer, static_cast<std::uint32_t>(i)));
      bullet.Add(objects[i].shape, objects[i].layer);
    }
    // Let Bullet settle its broadphase the way a running world would.
    for (int i = 0; i < 3; ++i) bullet.World().performDiscreteCollisionDetection();

    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-0.5f * side, 0.5f * side);
    std::uniform_real_distribution<float> size(0.2f, 1.0f);
    std::uniform_real_distribution<float> radius(0.5f, 3.0f);
    for (int i = 0; i < 1024; ++i) {
      queries.push_back({{u(rng), u(rng), u(rng)},
                         testing::RandomUnitVector(rng),
                         {size(rng), size(rng), size(rng)},
                         testing::RandomRotation(rng),
                         radius(rng)});
    }
  }

  float side = 0.0f;
  std::vector<testing::SceneObject> objects;
  std::vector<ProxyId> ids;
  PhysicsIndex index;
  BulletWorld bullet;
  std::vector<QuerySet> queries;
};

Scene& SceneOf(int count) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& scene = scenes[count];
  if (!scene) scene = std::make_unique<Scene>(count);
  return *scene;
}

constexpr float kRayLength = 50.0f;
constexpr float kCastLength = 20.0f;

void BM_Ray_Ours(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    benchmark::DoNotOptimize(s.index.Raycast(q.at, q.dir, kRayLength, kAllLayers));
  }
}

void BM_Ray_Bullet(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  btCollisionWorld& world = s.bullet.World();
  std::size_t i = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    const btVector3 from = Bt(q.at);
    const btVector3 to = Bt(q.at + q.dir * kRayLength);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world.rayTest(from, to, cb);
    benchmark::DoNotOptimize(cb.m_collisionObject);
  }
}

void BM_BoxCast_Ours(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    benchmark::DoNotOptimize(
        s.index.BoxCast(q.at, q.half, q.dir, q.rotation, kCastLength, kAllLayers));
  }
}

void BM_BoxCast_Bullet(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  btCollisionWorld& world = s.bullet.World();
  std::size_t i = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    btBoxShape box(Bt(q.half));
    box.setMargin(0.0f);
    const btTransform from(Bt(q.rotation), Bt(q.at));
    const btTransform to(Bt(q.rotation), Bt(q.at + q.dir * kCastLength));
    btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
    world.convexSweepTest(&box, from, to, cb, 0.0f);
    benchmark::DoNotOptimize(cb.m_hitCollisionObject);
  }
}

void BM_OverlapSphere_Ours(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  std::vector<Hit> hits;
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    s.index.OverlapSphere(q.at, q.radius, kAllLayers, hits);
    found += hits.size();
  }
  state.counters["hits/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}

struct Collect : btCollisionWorld::ContactResultCallback {
  std::vector<int>* found = nullptr;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (cp.getDistance() <= 0.0f) {
      found->push_back(a->getCollisionObject()->getUserIndex());
      found->push_back(b->getCollisionObject()->getUserIndex());
    }
    return 0.0f;
  }
};

void BM_OverlapSphere_Bullet(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  btCollisionWorld& world = s.bullet.World();
  btSphereShape sphere(1.0f);
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  query.setUserIndex(-1);
  std::vector<int> found;
  Collect cb;
  cb.found = &found;
  std::size_t i = 0;
  for (auto _ : state) {
    const QuerySet& q = s.queries[i++ & 1023];
    sphere.setUnscaledRadius(q.radius);
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(Bt(q.at));
    query.setWorldTransform(pose);
    found.clear();
    world.contactTest(&query, cb);
    benchmark::DoNotOptimize(found.data());
  }
}

// One frame of upkeep: 100 colliders move a little (a slow drift, as pieces being carried or
// sliding), and every 16th frame one of them jumps elsewhere.
constexpr int kMovers = 100;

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

glm::vec3 Drift(int frame, int mover) {
  const float t = 0.05f * static_cast<float>(frame) + static_cast<float>(mover);
  const float jump = (frame / 16 + mover) % 7 == 0 ? 10.0f : 0.0f;
  return {std::sin(t) * 0.5f + jump, std::cos(t) * 0.5f, std::sin(0.7f * t) * 0.5f};
}

// Which colliders move: the same 100 every frame (pieces being carried), or the next 100 each
// frame, so that every frame moves colliders that were at rest (the worst case for an index
// that keeps changes apart until it reorganises).
enum class Movers { kSame, kSpread };

std::size_t Mover(Movers movers, int frame, int m, std::size_t count) {
  const std::size_t base = static_cast<std::size_t>(m) * count / kMovers;
  return movers == Movers::kSame ? base : (base + static_cast<std::size_t>(frame)) % count;
}

// With `queryAfter`, each frame ends with one sphere overlap, which on our side pays for
// rebuilding the query layout after the tree changed.
void MoveOurs(benchmark::State& state, bool queryAfter, Movers movers = Movers::kSame) {
  // A private scene: moving proxies must not disturb the query benchmarks.
  const int count = static_cast<int>(state.range(0));
  const auto objects = testing::RandomScene(1234, count, 60.0f * std::cbrt(count / 1000.0f));
  PhysicsIndex index;
  std::vector<ProxyId> ids;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    ids.push_back(index.Add(objects[i].shape, objects[i].layer, static_cast<std::uint32_t>(i)));
  }
  std::vector<Hit> hits;
  // The first query finishes the loading, as in a running game.
  index.OverlapSphere(glm::vec3(0.0f), 2.0f, kAllLayers, hits);
  int frame = 0;
  for (auto _ : state) {
    for (int m = 0; m < kMovers; ++m) {
      const std::size_t which = Mover(movers, frame, m, objects.size());
      index.Update(ids[which], Shifted(objects[which].shape, Drift(frame, m)));
    }
    if (queryAfter) {
      index.OverlapSphere(glm::vec3(0.0f), 2.0f, kAllLayers, hits);
      benchmark::DoNotOptimize(hits.data());
    }
    ++frame;
  }
}

void MoveBullet(benchmark::State& state, bool queryAfter, Movers movers = Movers::kSame) {
  const int count = static_cast<int>(state.range(0));
  const auto objects = testing::RandomScene(1234, count, 60.0f * std::cbrt(count / 1000.0f));
  BulletWorld bullet;
  for (const auto& object : objects) bullet.Add(object.shape, object.layer);
  btCollisionWorld& world = bullet.World();
  btSphereShape sphere(2.0f);
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  query.setUserIndex(-1);
  std::vector<int> found;
  Collect cb;
  cb.found = &found;
  std::vector<btTransform> start;
  for (int i = 0; i < count; ++i) start.push_back(bullet.Object(i).getWorldTransform());
  int frame = 0;
  for (auto _ : state) {
    for (int m = 0; m < kMovers; ++m) {
      const std::size_t which = Mover(movers, frame, m, start.size());
      btCollisionObject& object = bullet.Object(static_cast<int>(which));
      btTransform pose = start[which];
      pose.setOrigin(pose.getOrigin() + Bt(Drift(frame, m)));
      object.setWorldTransform(pose);
      world.updateSingleAabb(&object);
    }
    if (queryAfter) {
      found.clear();
      world.contactTest(&query, cb);
      benchmark::DoNotOptimize(found.data());
    }
    ++frame;
  }
}

void BM_Move100_Ours(benchmark::State& state) {
  MoveOurs(state, false);
}
void BM_Move100_Bullet(benchmark::State& state) {
  MoveBullet(state, false);
}
void BM_Move100ThenOverlap_Ours(benchmark::State& state) {
  MoveOurs(state, true);
}
void BM_Move100ThenOverlap_Bullet(benchmark::State& state) {
  MoveBullet(state, true);
}
void BM_Move100SpreadThenOverlap_Ours(benchmark::State& state) {
  MoveOurs(state, true, Movers::kSpread);
}
void BM_Move100SpreadThenOverlap_Bullet(benchmark::State& state) {
  MoveBullet(state, true, Movers::kSpread);
}

// Loading a scene: add `count` colliders to an empty index and ask one query, which on our
// side pays for the deferred building. The per-collider time is the "per collider" counter.
void InsertOurs(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto objects = testing::RandomScene(1234, count, 60.0f * std::cbrt(count / 1000.0f));
  std::vector<Hit> hits;
  for (auto _ : state) {
    PhysicsIndex index;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      index.Add(objects[i].shape, objects[i].layer, static_cast<std::uint32_t>(i));
    }
    index.OverlapSphere(glm::vec3(0.0f), 2.0f, kAllLayers, hits);
    benchmark::DoNotOptimize(hits.data());
    state.PauseTiming();
    index = PhysicsIndex();  // freeing is not part of loading
    state.ResumeTiming();
  }
  state.counters["per collider"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void InsertBullet(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto objects = testing::RandomScene(1234, count, 60.0f * std::cbrt(count / 1000.0f));
  btSphereShape sphere(2.0f);
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  query.setUserIndex(-1);
  std::vector<int> found;
  Collect cb;
  cb.found = &found;
  for (auto _ : state) {
    auto bullet = std::make_unique<BulletWorld>();
    for (const auto& object : objects) bullet->Add(object.shape, object.layer);
    found.clear();
    bullet->World().contactTest(&query, cb);
    benchmark::DoNotOptimize(found.data());
    state.PauseTiming();
    bullet.reset();
    state.ResumeTiming();
  }
  state.counters["per collider"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_Insert_Ours(benchmark::State& state) {
  InsertOurs(state);
}
void BM_Insert_Bullet(benchmark::State& state) {
  InsertBullet(state);
}

#define PIECES_PHYSICS_BENCH(name) BENCHMARK(name)->Arg(1000)->Arg(10000)

PIECES_PHYSICS_BENCH(BM_Ray_Ours);
PIECES_PHYSICS_BENCH(BM_Ray_Bullet);
PIECES_PHYSICS_BENCH(BM_BoxCast_Ours);
PIECES_PHYSICS_BENCH(BM_BoxCast_Bullet);
PIECES_PHYSICS_BENCH(BM_OverlapSphere_Ours);
PIECES_PHYSICS_BENCH(BM_OverlapSphere_Bullet);
PIECES_PHYSICS_BENCH(BM_Move100_Ours);
PIECES_PHYSICS_BENCH(BM_Move100_Bullet);
PIECES_PHYSICS_BENCH(BM_Move100ThenOverlap_Ours);
PIECES_PHYSICS_BENCH(BM_Move100ThenOverlap_Bullet);
PIECES_PHYSICS_BENCH(BM_Move100SpreadThenOverlap_Ours);
PIECES_PHYSICS_BENCH(BM_Move100SpreadThenOverlap_Bullet);
BENCHMARK(BM_Insert_Ours)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert_Bullet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pieces::physics

BENCHMARK_MAIN();
