/*
 * Keeps scene colliders and the physics index in step, then answers queries against that index. A
 * collider takes a slot when it awakes, and the slot number travels with its proxy as user data,
 * so a hit can be turned back into a collider. Activation, enabling and layer changes reach the
 * index at once, while transform changes only queue the collider in a dirty list. Raycast, BoxCast
 * and OverlapSphere therefore call Sync first, or they would test against old positions. Slots and
 * dirty entries of destroyed colliders become null rather than being erased, which keeps the
 * stored indices of the others valid.
 */
#include "engine/physics/colliders.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {
std::uint64_t NextColliderSequence() {
  // One counter serves all colliders, so numbers are unique and sorting by them leaves no ties.
  static std::uint64_t next = 1;
  return next++;
}

physics::Transform WorldTransformOf(const Transform& t) {
  return {t.Position(), t.Rotation(), t.LossyScale()};
}
}  // namespace

// Slot, proxy and dirty index are deliberately not copied: they keep their "none" defaults, so the
// copy starts unregistered instead of sharing the source's proxy.
Collider::Collider(const Collider& other)
    : Component(other), center(other.center), sequence_(NextColliderSequence()) {}

Collider::Collider() : sequence_(NextColliderSequence()) {}
Collider::~Collider() = default;

void Collider::Awake() {
  world().physics().Register(*this);
}
void Collider::OnDestroy() {
  world().physics().Unregister(*this);
}
void Collider::OnEnabledChanged() {
  // Before Awake there is no slot to refresh; Register reads the enabled state itself when it
  // calls Refresh.
  if (awoken()) world().physics().Refresh(*this);
}
void Collider::Refresh() {
  if (awoken()) world().physics().Refresh(*this);
}

physics::Shape Collider::WorldShape() const {
  const physics::Transform w = WorldTransformOf(transform());
  if (auto* box = dynamic_cast<const BoxCollider*>(this))
    return physics::MakeBox(center, box->size, w);
  if (auto* sphere = dynamic_cast<const SphereCollider*>(this))
    return physics::MakeSphere(center, sphere->radius, w);
  // The unchecked cast relies on capsules being the only kind left after the two tests above. A
  // new collider type needs its own branch before this line.
  const auto* capsule = static_cast<const CapsuleCollider*>(this);
  // Out-of-range directions go to the nearest axis: -3 becomes 0 (X) and 7 becomes 2 (Z).
  const auto axis = static_cast<physics::Axis>(std::clamp(capsule->direction, 0, 2));
  return physics::MakeCapsule(center, capsule->radius, capsule->height, axis, w);
}

// ---------------------------------------------------------------- Physics

Physics::Physics(World& world) : world_(world) {}
Physics::~Physics() = default;

void Physics::Register(Collider& c) {
  // The maximum value means "no slot", so registering twice has no effect.
  if (c.slot_ != std::numeric_limits<std::uint32_t>::max()) return;
  if (!freeSlots_.empty()) {
    c.slot_ = freeSlots_.back();
    freeSlots_.pop_back();
    slots_[c.slot_] = &c;
  } else {
    c.slot_ = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(&c);
  }
  c.gameObject().watchTransform = true;
  Refresh(c);
}

void Physics::Unregister(Collider& c) {
  if (c.slot_ == std::numeric_limits<std::uint32_t>::max()) return;
  // The proxy goes before its slot is released, because the slot may be handed to another collider
  // and the old proxy would then report that one.
  if (c.proxy_.IsValid()) index_.Remove(c.proxy_);
  c.proxy_ = {};
  slots_[c.slot_] = nullptr;
  freeSlots_.push_back(c.slot_);
  c.slot_ = std::numeric_limits<std::uint32_t>::max();
  if (c.dirtyIndex_ != std::numeric_limits<std::uint32_t>::max()) {
    // Erasing the entry would shift later colliders and make their dirtyIndex_ wrong; a null hole
    // does not.
    dirty_[c.dirtyIndex_] = nullptr;
    c.dirtyIndex_ = std::numeric_limits<std::uint32_t>::max();
    ++dirtyHoles_;
  }
}

void Physics::Refresh(Collider& c) {
  if (c.slot_ == std::numeric_limits<std::uint32_t>::max()) return;
  const bool wanted = c.IsActiveAndEnabled();
  if (!wanted) {
    // A dirty entry may stay behind here; Sync skips it if there is still no proxy by then.
    if (c.proxy_.IsValid()) index_.Remove(c.proxy_);
    c.proxy_ = {};
    return;
  }
  const physics::Shape shape = c.WorldShape();
  physics::Status status = physics::Status::kOk;
  if (c.proxy_.IsValid()) {
    status = index_.Update(c.proxy_, shape);
  } else {
    c.proxy_ =
        index_.Add(shape, static_cast<std::uint32_t>(c.gameObject().layer()), c.slot_, &status);
  }
  if (status != physics::Status::kOk)
    Log::Error("Collider on \"" + c.gameObject().Path() +
               "\" cannot be used: " + physics::ToString(status));
}

void Physics::MarkDirty(Collider& c) {
  // A collider is queued once however often it moves. One without a proxy needs no entry, since
  // Refresh computes its shape afresh when it adds the proxy.
  if (c.dirtyIndex_ != std::numeric_limits<std::uint32_t>::max() || !c.proxy_.IsValid()) return;
  // Without queries the list is never drained: close the holes once they are most of it.
  if (dirtyHoles_ > 64 && dirtyHoles_ * 2 > dirty_.size()) CompactDirty();
  // Read only after the possible compaction, which shortens the list and changes this index.
  c.dirtyIndex_ = static_cast<std::uint32_t>(dirty_.size());
  dirty_.push_back(&c);
}

void Physics::CompactDirty() {
  // Compacts in place: the write position never passes the read position. For [A, null, B], B
  // moves from index 2 to 1 and the list shrinks to two.
  std::size_t out = 0;
  for (Collider* c : dirty_)
    if (c) {
      c->dirtyIndex_ = static_cast<std::uint32_t>(out);
      dirty_[out++] = c;
    }
  dirty_.resize(out);
  dirtyHoles_ = 0;
}

void Physics::Sync() {
  for (Collider* c : dirty_) {
    if (!c) continue;
    // Reset for each entry, so that the collider can be queued again after the list is cleared.
    c->dirtyIndex_ = std::numeric_limits<std::uint32_t>::max();
    if (c->proxy_.IsValid()) index_.Update(c->proxy_, c->WorldShape());
  }
  dirty_.clear();
  dirtyHoles_ = 0;
}

// Register marks a collider's object with watchTransform, which nothing clears: an object
// without the mark has no registered collider, and its components need not be looked at.
template <class F>
void Physics::ForEachRegistered(GameObject& object, F&& f) {
  if (!object.watchTransform) return;
  for (const auto& component : object.Components())
    if (auto* c = dynamic_cast<Collider*>(component.get())) f(*c);
}

void Physics::OnTransformChanged(GameObject& object) {
  ForEachRegistered(object, [this](Collider& c) { MarkDirty(c); });
}

void Physics::OnActiveChanged(GameObject& root) {
  // Depth first in child order, inactive objects included, as GetComponentsInChildren goes.
  ForEachRegistered(root, [this](Collider& c) { Refresh(c); });
  for (Transform* child : root.transform().Children()) OnActiveChanged(child->gameObject());
}

void Physics::OnLayerChanged(GameObject& object) {
  ForEachRegistered(object, [this, &object](Collider& c) {
    // Without a proxy nothing is lost, as Refresh passes the current layer to Add. For an existing
    // proxy Refresh updates only the shape, so the layer has to be set here.
    if (c.proxy_.IsValid()) index_.SetLayer(c.proxy_, static_cast<std::uint32_t>(object.layer()));
  });
}

void Physics::OnDestroyed(GameObject& object) {
  // Unregister ignores a collider without a slot, so this and Collider::OnDestroy may run in
  // either order.
  ForEachRegistered(object, [this](Collider& c) { Unregister(c); });
}

bool Physics::Check(physics::Status status, const char* query) {
  if (status == physics::Status::kOk) return true;
  Log::Error(std::string(query) + ": " + physics::ToString(status) + "; no hit is reported");
  return false;
}

std::optional<RaycastHit> Physics::ToHit(const std::optional<physics::RayHit>& hit) const {
  // The user data is the slot number given in Refresh; an empty or out-of-range slot counts as no
  // hit.
  if (!hit || hit->userData >= slots_.size() || !slots_[hit->userData]) return std::nullopt;
  Collider* c = slots_[hit->userData];
  return RaycastHit{c, &c->gameObject(), hit->point, hit->distance};
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance,
                                           std::uint32_t layerMask) {
  Sync();
  physics::Status status = physics::Status::kOk;
  auto hit = index_.Raycast(ray.origin, ray.direction, maxDistance, layerMask, &status);
  if (!Check(status, "Raycast")) return std::nullopt;
  return ToHit(hit);
}

std::optional<RaycastHit> Physics::PickAt(glm::vec2 screenPoint, std::uint32_t layerMask) {
  // A press on the UI is the UI's: nothing of the world lies under it.
  if (world_.ui().HoldsPointer()) return std::nullopt;
  const Camera* camera = Camera::Main(world_);
  if (!camera) return std::nullopt;
  return Raycast(camera->ScreenPointToRay(screenPoint), std::numeric_limits<float>::infinity(),
                 layerMask);
}

std::optional<RaycastHit> Physics::BoxCast(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::vec3& direction, const glm::quat& rotation,
                                           float maxDistance, std::uint32_t layerMask) {
  Sync();
  physics::Status status = physics::Status::kOk;
  auto hit =
      index_.BoxCast(center, halfExtents, direction, rotation, maxDistance, layerMask, &status);
  if (!Check(status, "BoxCast")) return std::nullopt;
  return ToHit(hit);
}

void Physics::OverlapSphere(const glm::vec3& center, float radius, std::uint32_t layerMask,
                            std::vector<Collider*>& out) {
  // Cleared before the status check, so a failed query leaves an empty result rather than the
  // caller's old contents.
  out.clear();
  Sync();
  if (!Check(index_.OverlapSphere(center, radius, layerMask, hits_), "OverlapSphere")) return;
  for (const physics::Hit& h : hits_)
    if (h.userData < slots_.size() && slots_[h.userData]) out.push_back(slots_[h.userData]);
  // Proxies are numbered when added, and a collider that was switched off and on again
  // gets a new proxy: order by the colliders' own creation instead.
  if (!std::is_sorted(out.begin(), out.end(), [](const Collider* a, const Collider* b) {
        // If A (sequence 1) is switched off and on after B (sequence 2) was added, its proxy is
        // newer, yet A still comes first. The check avoids sorting a list already in order.
        return a->sequence() < b->sequence();
      }))
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->sequence() < b->sequence(); });
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius,
                                              std::uint32_t layerMask) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, layerMask, out);
  return out;
}

}  // namespace pieces
