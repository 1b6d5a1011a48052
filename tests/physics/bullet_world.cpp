/*
 * Puts world-space shapes into a Bullet collision world and asks Bullet the same ray, box cast and
 * overlap questions, so that its answers can serve as a reference; it also generates the seeded
 * random scenes. An object's number is at once its position in the object list and its Bullet user
 * index, and every query uses that number to get from a Bullet hit back to the object. Both casts
 * work in a loop: cast, check the closest hit by a second Bullet routine, and on refutation add
 * the object to a sorted skip list and cast again. Overlaps collect contact points and reduce them
 * to a sorted list of numbers, which the box cast uses for its initial skip list and to confirm
 * its hits.
 */
#include "tests/physics/bullet_world.h"

#include <algorithm>
#include <variant>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletCollisionCommon.h>
#include <glm/gtx/quaternion.hpp>

namespace pieces::physics::testing {

namespace {

btVector3 Bt(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
btQuaternion Bt(glm::quat q) {
  // Bullet takes the components as x, y, z, w, whereas glm's quat(w, x, y, z) constructor puts w
  // first.
  q = glm::normalize(q);
  return {q.x, q.y, q.z, q.w};
}

float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// One filter bit per layer, so layer 5 becomes 32. The layer must be below 32, or the shift is
// undefined.
int GroupOf(std::uint32_t layer) {
  return static_cast<int>(1u << layer);
}

// Collects the objects a query object comes within `within` of (touching when 0).
struct TouchCollector : btCollisionWorld::ContactResultCallback {
  explicit TouchCollector(float within) { m_closestDistanceThreshold = within; }

  // Must be set before the contact test, because addSingleResult tells the query from the object
  // it met by comparing with this pointer.
  const btCollisionObject* query = nullptr;
  std::vector<int> found;

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    // Penetration gives a negative distance, so a threshold of 0 keeps both touching and
    // overlapping pairs.
    if (cp.getDistance() > m_closestDistanceThreshold) return 0.0f;
    // The query can arrive as either side of the pair, so take whichever side is not the query.
    const btCollisionObject* other =
        a->getCollisionObject() == query ? b->getCollisionObject() : a->getCollisionObject();
    // Runs once per contact point, so one object can be added several times; the overlap queries
    // remove the duplicates.
    found.push_back(other->getUserIndex());
    return 0.0f;
  }
};

struct SkippingSweep : btCollisionWorld::ClosestConvexResultCallback {
  SkippingSweep(const btVector3& from, const btVector3& to, const std::vector<int>& skipped)
      : ClosestConvexResultCallback(from, to), skip(skipped) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // The base class applies the layer group and mask first; only objects that pass are looked up
    // in the skip list.
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return !std::binary_search(skip.begin(), skip.end(), object->getUserIndex());
  }

  // Held by reference and searched by bisection: the caller's list must outlive this callback and
  // stay sorted.
  const std::vector<int>& skip;
};

struct SkippingRay : btCollisionWorld::ClosestRayResultCallback {
  SkippingRay(const btVector3& from, const btVector3& to, const std::vector<int>& skipped)
      : ClosestRayResultCallback(from, to), skip(skipped) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return !std::binary_search(skip.begin(), skip.end(), object->getUserIndex());
  }

  const std::vector<int>& skip;
};

}  // namespace

glm::vec3 RandomUnitVector(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  for (;;) {
    const glm::vec3 v(n(rng), n(rng), n(rng));
    const float len = glm::length(v);
    // Very short vectors are drawn again, since dividing by a length near zero would give a poor
    // direction or NaN.
    if (len > 1e-3f) return v / len;
  }
}

glm::quat RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  // Four independent normal samples, normalised, are spread evenly over all rotations; uniform
  // samples would favour some of them.
  return glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
}

std::vector<SceneObject> RandomScene(std::uint32_t seed, int count, float side) {
  // All objects draw from this one generator, so adding, removing or reordering a draw changes
  // everything generated after it for the same seed.
  std::mt19937 rng(seed);
  std::vector<SceneObject> scene;
  scene.reserve(static_cast<std::size_t>(count));
  const float h = 0.5f * side;
  for (int i = 0; i < count; ++i) {
    Transform world;
    world.position = {Uniform(rng, -h, h), Uniform(rng, -h, h), Uniform(rng, -h, h)};
    world.rotation = RandomRotation(rng);
    for (int k = 0; k < 3; ++k) {
      // The size stays between 0.5 and 2, so no axis collapses to zero, while the random sign also
      // produces mirrored transforms.
      world.scale[k] = Uniform(rng, 0.5f, 2.0f) * (rng() % 2 == 0 ? 1.0f : -1.0f);
    }
    // The offset is in local space and gets scaled and rotated with the collider, so a shape's
    // centre can lie up to 0.3 * 2 = 0.6 along each local axis from the position, and hence
    // slightly outside the cube.
    const glm::vec3 offset(Uniform(rng, -0.3f, 0.3f), Uniform(rng, -0.3f, 0.3f),
                           Uniform(rng, -0.3f, 0.3f));
    SceneObject object;
    object.layer = static_cast<std::uint32_t>(rng() % 8);
    switch (rng() % 3) {
      case 0:
        object.shape = MakeBox(
            offset, {Uniform(rng, 0.3f, 3.0f), Uniform(rng, 0.3f, 3.0f), Uniform(rng, 0.3f, 3.0f)},
            world);
        break;
      case 1:
        object.shape = MakeSphere(offset, Uniform(rng, 0.2f, 1.5f), world);
        break;
      default:
        // The height can be smaller than the two caps, for example 0.2 against a radius of 0.8.
        // Such capsules shrink to spheres, which exercises the zero-length case in
        // BulletWorld::Add.
        object.shape = MakeCapsule(offset, Uniform(rng, 0.1f, 0.8f), Uniform(rng, 0.2f, 4.0f),
                                   static_cast<Axis>(rng() % 3), world);
        break;
    }
    scene.push_back(object);
  }
  return scene;
}

// Member order matters: the world holds plain pointers to the three members above it, and members
// are destroyed in reverse order, so those outlive it.
struct BulletWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  // The objects are declared after the world and so die before it, yet the world's destructor
  // still visits every object registered with it. Taking them out here keeps it from reading freed
  // objects.
  ~Impl() {
    for (auto& object : objects) world.removeCollisionObject(object.get());
  }
};

BulletWorld::BulletWorld() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
BulletWorld::~BulletWorld() = default;

btCollisionWorld& BulletWorld::World() {
  return impl_->world;
}
btCollisionObject& BulletWorld::Object(int object) {
  return *impl_->objects[static_cast<std::size_t>(object)];
}

void BulletWorld::Add(const Shape& shape, std::uint32_t layer) {
  std::unique_ptr<btCollisionShape> bt;
  btTransform pose;
  pose.setIdentity();
  if (const auto* box = std::get_if<Box>(&shape)) {
    auto b = std::make_unique<btBoxShape>(Bt(box->halfExtents));
    // Bullet keeps the box's outer size when the margin changes, so the half extents remain those
    // passed in.
    b->setMargin(0.0f);
    bt = std::move(b);
    pose = btTransform(Bt(box->rotation), Bt(box->center));
  } else if (const auto* sphere = std::get_if<Sphere>(&shape)) {
    bt = std::make_unique<btSphereShape>(sphere->radius);
    pose.setOrigin(Bt(sphere->center));
  } else {
    const auto& capsule = std::get<Capsule>(shape);
    // Bullet's capsule lies along its local Y axis, and its height counts only the distance
    // between the cap centres. A capsule from (0, 10, -1) to (0, 10, 1) thus gets height 2, a turn
    // from Y to Z and its origin at (0, 10, 0).
    const glm::vec3 axis = capsule.b - capsule.a;
    const float len = glm::length(axis);
    const glm::quat turn =
        len > 1e-6f ? glm::rotation(glm::vec3(0, 1, 0), axis / len) : glm::quat(1, 0, 0, 0);
    bt = std::make_unique<btCapsuleShape>(capsule.radius, len);
    pose = btTransform(Bt(turn), Bt(0.5f * (capsule.a + capsule.b)));
  }
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(bt.get());
  object->setWorldTransform(pose);
  // The size before the push_back below is the position this object will take, which the queries
  // rely on when they index the list with a hit's user index.
  object->setUserIndex(static_cast<int>(impl_->objects.size()));
  // Shape and transform must be set by now, since Bullet computes the broadphase box from them
  // here. The object's own mask of -1 accepts every query, leaving the choice to the query's layer
  // mask.
  impl_->world.addCollisionObject(object.get(), GroupOf(layer), -1);
  // Moving the unique_ptrs leaves the shape and object where they are, so the plain pointers held
  // by Bullet stay valid, also when the vectors grow.
  impl_->shapes.push_back(std::move(bt));
  impl_->objects.push_back(std::move(object));
}

// Bullet reports hits as a fraction of the segment, so unitDir must have length 1 and maxDistance
// must be finite: a fraction of 0.08 over 50 units means a distance of 4.
std::optional<ReferenceHit> BulletWorld::Raycast(glm::vec3 origin, glm::vec3 unitDir,
                                                 float maxDistance, std::uint32_t layerMask) const {
  const btVector3 from = Bt(origin);
  const btVector3 to = Bt(origin + unitDir * maxDistance);
  // Bullet's default ray-versus-convex routine (a sub-simplex cast; the GJK-based alternative
  // misses many hits on boxes without margin) sometimes reports hits up to about 0.2 off the
  // surface. Hits that Bullet's own exact distance shows the ray never enters are left out and
  // the ray is cast again.
  std::vector<int> rejected;
  for (;;) {
    // A new callback for each cast, because the old one still holds the rejected hit and its
    // closest fraction.
    SkippingRay cb(from, to, rejected);
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(layerMask);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    const int object = cb.m_collisionObject->getUserIndex();
    const float raw = cb.m_closestHitFraction * maxDistance;
    if (const auto polished = PolishRayDistance(object, origin, unitDir, raw)) {
      // Each rejection adds exactly one object, so the list's size is the number of false hits.
      return ReferenceHit{object, *polished, static_cast<int>(rejected.size())};
    }
    // Inserting at the upper bound keeps the list sorted for the callback's binary search. A
    // rejected object cannot come back, so the loop ends after at most one cast per object plus
    // one.
    rejected.insert(std::upper_bound(rejected.begin(), rejected.end(), object), object);
  }
}

float BulletWorld::PointSeparation(int object, glm::vec3 point) const {
  const btCollisionObject& target = *impl_->objects[static_cast<std::size_t>(object)];
  btGjkEpaSolver2::sResults results;
  // Measures from a sphere of radius 0 at the point. The cast to a convex shape holds because Add
  // creates only boxes, spheres and capsules.
  return btGjkEpaSolver2::SignedDistance(
      Bt(point), 0.0f, static_cast<const btConvexShape*>(target.getCollisionShape()),
      target.getWorldTransform(), results);
}

std::optional<float> BulletWorld::PolishRayDistance(int object, glm::vec3 origin, glm::vec3 unitDir,
                                                    float guess) const {
  const btCollisionObject& target = *impl_->objects[static_cast<std::size_t>(object)];
  const auto* shape = static_cast<const btConvexShape*>(target.getCollisionShape());
  if (const auto* box = dynamic_cast<const btBoxShape*>(shape)) {
    // Boxes: Bullet's exact ray-versus-box slab test in the box's frame.
    const btTransform toLocal = target.getWorldTransform().inverse();
    // Reaching 1 beyond the guess still finds an entry somewhat behind it. With a guess of 4 the
    // segment is 5 long, and an entry at fraction 0.8 gives 4 again.
    const float length = guess + 1.0f;
    // Input as well as output: btRayAabb reads it as the far limit, here the segment's end, and
    // overwrites it with the entry fraction.
    btScalar param = 1.0f;
    btVector3 normal;
    const btVector3 half = box->getHalfExtentsWithMargin();
    if (!btRayAabb(toLocal * Bt(origin), toLocal * Bt(origin + unitDir * length), -half, half,
                   param, normal)) {
      return std::nullopt;
    }
    return param * length;
  }
  // Spheres and capsules: Newton steps on the point-to-shape distance from a point known to be
  // outside. Bullet's GJK treats distances below about 1e-4 as contact, so a bisection on the sign
  // would stop short; a Newton step lands on the surface from a point still well outside.
  double t = std::max(0.0, static_cast<double>(guess) - 0.05);
  for (int step = 0; step < 32; ++step) {
    btGjkEpaSolver2::sResults results;
    const float distance =
        btGjkEpaSolver2::SignedDistance(Bt(origin + unitDir * static_cast<float>(t)), 0.0f, shape,
                                        target.getWorldTransform(), results);
    if (distance <= 1e-6f) return static_cast<float>(t);
    // How fast the distance shrinks per unit of travel: 1 when heading straight at the surface,
    // 0.5 at 60 degrees to the normal, where a distance of 0.05 means a step of 0.1. The distance
    // to a convex shape is a convex function along the ray, so apart from rounding these steps
    // never pass the entry point.
    const double closing = -static_cast<double>(results.normal.dot(Bt(unitDir)));
    if (closing <= 1e-3) break;  // moving away or along the surface: the ray does not enter
    t += distance / closing;
  }
  // Also reached when 32 steps do not converge; Raycast treats both cases as a false hit.
  return std::nullopt;
}

std::optional<ReferenceHit> BulletWorld::BoxCast(glm::vec3 center, glm::vec3 halfExtents,
                                                 glm::vec3 unitDir, glm::quat rotation,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 bool skipStartOverlaps) const {
  std::vector<int> skip;
  // OverlapBox returns its numbers sorted, as the sweep's binary search requires.
  if (skipStartOverlaps) skip = OverlapBox(center, halfExtents, rotation, layerMask);
  btBoxShape box(Bt(halfExtents));
  box.setMargin(0.0f);
  const btTransform from(Bt(rotation), Bt(center));
  const btTransform to(Bt(rotation), Bt(center + unitDir * maxDistance));
  // Bullet's sweep stops about 1e-3 before contact, and so also reports objects the box passes
  // within 1e-3 of. A hit is confirmed by Bullet's contact test finding the box touching the
  // object a little further on; refuted hits are left out and the box swept again.
  int falseHits = 0;
  for (;;) {
    SkippingSweep cb(from.getOrigin(), to.getOrigin(), skip);
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(layerMask);
    impl_->world.convexSweepTest(&box, from, to, cb, 0.0f);
    if (!cb.hasHit()) return std::nullopt;
    const int object = cb.m_hitCollisionObject->getUserIndex();
    // Unlike in Raycast, this is returned as the sweep gave it, so it includes the small gap at
    // which the sweep stops.
    const float distance = cb.m_closestHitFraction * maxDistance;
    // The box may need to travel much further than the gap when it meets a surface at a shallow
    // angle: closing at 0.1 per unit, a gap of 1e-3 takes 0.01 of travel, or five steps.
    for (float further = 0.0f; further <= 0.05f; further += 2e-3f) {
      if (Touches(object, center + unitDir * (distance + further), halfExtents, rotation)) {
        return ReferenceHit{object, distance, falseHits};
      }
    }
    ++falseHits;
    skip.insert(std::upper_bound(skip.begin(), skip.end(), object), object);
  }
}

bool BulletWorld::Touches(int object, glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                          float within) const {
  // Tests the box against the whole world and then looks for the one object. All layers are
  // allowed because the object is already chosen, whatever its layer.
  const std::vector<int> near = OverlapBox(center, halfExtents, rotation, kAllLayers, within);
  return std::binary_search(near.begin(), near.end(), object);
}

std::vector<int> BulletWorld::OverlapSphere(glm::vec3 center, float radius,
                                            std::uint32_t layerMask) const {
  btSphereShape sphere(radius);
  // Lives only for this call and is never added to the world, so it cannot show up among its own
  // results.
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  btTransform pose;
  pose.setIdentity();
  pose.setOrigin(Bt(center));
  query.setWorldTransform(pose);
  TouchCollector cb(0.0f);
  cb.query = &query;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(layerMask);
  impl_->world.contactTest(&query, cb);
  std::sort(cb.found.begin(), cb.found.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  return cb.found;
}

std::vector<int> BulletWorld::OverlapBox(glm::vec3 center, glm::vec3 halfExtents,
                                         glm::quat rotation, std::uint32_t layerMask,
                                         float within) const {
  btBoxShape box(Bt(halfExtents));
  box.setMargin(0.0f);
  btCollisionObject query;
  query.setCollisionShape(&box);
  query.setWorldTransform(btTransform(Bt(rotation), Bt(center)));
  // The threshold goes to the collector, which applies it to each contact point; the box itself is
  // not enlarged.
  TouchCollector cb(within);
  cb.query = &query;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(layerMask);
  impl_->world.contactTest(&query, cb);
  std::sort(cb.found.begin(), cb.found.end());
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  return cb.found;
}

}  // namespace pieces::physics::testing
