/*
 * Judges whether objects rest where and at the scale their game put them, and picks the check that
 * fits a scene. Motion::Capture has to run after each frame before anything else here is asked,
 * because Moving, Resting, ScaleEnd and ScaleMemory::Observe read the snapshot it builds. Observe
 * adds a memory that lasts across frames and reports a mismatch through Broken.
 */
#include "app/checks/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/world.h"
#include "engine/render/render.h"

namespace pieces {

void Motion::Capture(const TweenSystem& tweens) {
  tweens.ListRunning(running_);
  byTarget_.clear();
  // In creation order, so the latest scale tween of a target is the one kept.
  for (const TweenSystem::RunningTween& r : running_) {
    // A tween of any kind creates the entry, so its mere presence means moving; the scale flag
    // separately says whether scaleEnd holds a value.
    Entry& e = byTarget_[Key(r.target)];
    if (r.animates == TweenSystem::Animates::Scale) {
      e.scale = true;
      e.scaleEnd = r.end;
    }
  }
}

bool Motion::Moving(const GameObject& object) const {
  return Moving(object.transform());
}

bool Motion::Moving(const Transform& transform) const {
  return byTarget_.count(Key(transform.handle())) != 0;
}

bool Motion::Resting(const GameObject& object) const {
  for (const Transform* t = &object.transform(); t; t = t->Parent())
    if (Moving(*t)) return false;
  return true;
}

const glm::vec3* Motion::ScaleEnd(const Transform& transform) const {
  const auto it = byTarget_.find(Key(transform.handle()));
  // The pointer leads into the snapshot, so it is good only until the next Capture clears it.
  return it != byTarget_.end() && it->second.scale ? &it->second.scaleEnd : nullptr;
}

std::optional<Violation> ScaleMemory::Observe(const GameObject& object, const Motion& motion) {
  const Transform& t = object.transform();
  const HandleId id = t.handle();
  // The generation fills the high half, so a reused index gets a new key: generation 2, index 5
  // gives 8589934597.
  const std::uint64_t key = (static_cast<std::uint64_t>(id.generation) << 32) | id.index;
  const Transform* parent = t.Parent();
  const HandleId parentId = parent ? parent->handle() : HandleId{};
  const glm::vec3 local = t.LocalScale();
  const glm::vec3* end = motion.ScaleEnd(t);
  auto it = seen_.find(key);
  if (it == seen_.end()) {
    // When first seen in mid-tween, the current scale is only a passing value, so the tween's end
    // is remembered instead.
    seen_.emplace(key, Seen{end ? *end : local, parentId});
    return std::nullopt;
  }
  Seen& seen = it->second;
  // A change of local scale with neither a tween nor a new parent leaves the remembered value
  // alone, which is how it shows up as a mismatch.
  if (end)
    seen.set = *end;
  else if (!(seen.parent == parentId))
    seen.set = local;
  seen.parent = parentId;
  // Cheapest first: most objects are at the scale set.
  if (Near(local, seen.set) || !motion.Resting(object) || !Visible(object)) return std::nullopt;
  return Broken(invariant::kScale, &object,
                "rests at scale " + Describe(local) + "; its game last set " + Describe(seen.set));
}

namespace {

std::vector<GameCheck>& Registry() {
  static std::vector<GameCheck> checks;
  return checks;
}

}  // namespace

void AddGameCheck(GameCheck check) {
  std::vector<GameCheck>& checks = Registry();
  // Replacing in place keeps the check's rank, which matters because GameCheckFor takes the first
  // match.
  const auto same = std::find_if(checks.begin(), checks.end(),
                                 [&](const GameCheck& c) { return c.game == check.game; });
  if (same != checks.end())
    *same = std::move(check);
  else
    checks.push_back(std::move(check));
}

const std::vector<GameCheck>& GameChecks() {
  return Registry();
}

const GameCheck* GameCheckFor(const Scene& scene) {
  for (const GameCheck& check : Registry())
    if (check.plays && check.plays(scene)) return &check;
  return nullptr;
}

Violation Broken(const char* invariant, const GameObject* object, std::string detail) {
  Violation v;
  v.invariant = invariant;
  v.object = PathOf(object);
  if (object) v.position = object->transform().Position();
  v.detail = std::move(detail);
  return v;
}

bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance) {
  // Compared per axis, not by distance: at tolerance 0.001 an offset of 0.0009 on all three axes
  // passes, though its length is about 0.0016.
  const glm::vec3 d = glm::abs(a - b);
  return d.x <= tolerance && d.y <= tolerance && d.z <= tolerance;
}

std::string Describe(const glm::vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.4g, %.4g, %.4g)", static_cast<double>(v.x),
                static_cast<double>(v.y), static_cast<double>(v.z));
  return buf;
}

std::string PathOf(const GameObject* object) {
  return object ? object->Path() : std::string("(gone)");
}

namespace {

bool DrawsBelow(const GameObject& object) {
  // An inactive object hides its whole subtree, so the descent stops here; Visible has already
  // covered the ancestors.
  if (!object.activeSelf()) return false;
  std::vector<MeshRenderer*> renderers;
  object.GetComponents<MeshRenderer>(renderers);
  for (const MeshRenderer* r : renderers)
    if (r->enabled()) return true;
  for (const Transform* child : object.transform().Children())
    if (DrawsBelow(child->gameObject())) return true;
  return false;
}

}  // namespace

bool Visible(const GameObject& object) {
  return object.activeInHierarchy() && DrawsBelow(object);
}

}  // namespace pieces
