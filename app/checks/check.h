// Invariant checks of the games' state, run by the storm of `pieces sim` after every frame
// (docs/soak.md). Each game has its own check, written against its own components, in its
// own file (app/checks/GAME_check.cpp), and registers it under the game's name with a test
// of whether a scene holds that game: a new game adds one file and one registration.
//
// A check is made for each visit of a level and sees every frame of it, so it may remember
// what it saw (where a loose piece lay, which pieces a stack brought). It reports the first
// broken invariant it finds, naming the object; legitimate states of the game (its opening,
// objects it deactivated, pieces in flight) are not faults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace pieces {

class World;

// The invariants, by the names the storm reports.
namespace invariant {
// Two cells, stacks or pieces on one place.
inline constexpr const char* kOnePlace = "one-place";
// Something in two lists, or twice in one (a piece in two stacks, a nut on a bolt and in a box).
inline constexpr const char* kListedTwice = "listed-twice";
// At rest on no slot or place of its game: neither there nor in flight toward one.
inline constexpr const char* kOffPlace = "off-place";
// Something lost or duplicated: a piece on no list, a list entry that is gone, a count changed.
inline constexpr const char* kCount = "count";
// A stack of more than 10 pieces at rest on the board, with no transfer or clear left to take it.
inline constexpr const char* kFullStack = "full-stack";
// Visible, no tween running, at a scale its game did not set.
inline constexpr const char* kScale = "scale";
}  // namespace invariant

struct Violation {
  std::string invariant;     // one of the names above
  std::string object;        // the object's path
  glm::vec3 position{0.0f};  // its world position (paths of like-named objects repeat)
  std::string detail;        // what was seen
};

// A violation of invariant on object (none when it is gone).
Violation Broken(const char* invariant, const GameObject* object, std::string detail);

// The tweens that run after a frame, by target: what is in flight.
class Motion {
 public:
  void Capture(const TweenSystem& tweens);
  // Whether any tween runs on the object's transform (a move, a jump, a turn, a scale, a
  // punch, as an item of a sequence too, waiting for its turn or its delay included).
  bool Moving(const GameObject& object) const;
  bool Moving(const Transform& transform) const;
  // No tween runs on the object nor on any object above it (a piece on a stack that shrinks
  // away, or on a bolt that slides, moves with it).
  bool Resting(const GameObject& object) const;
  // The end of the latest scale tween running on the transform, if one runs.
  const glm::vec3* ScaleEnd(const Transform& transform) const;

 private:
  struct Entry {
    bool scale = false;
    glm::vec3 scaleEnd{0.0f};
  };
  static std::uint64_t Key(HandleId id) {
    return (static_cast<std::uint64_t>(id.generation) << 32) | id.index;
  }
  std::vector<TweenSystem::RunningTween> running_;
  std::unordered_map<std::uint64_t, Entry> byTarget_;
};

// The local scale that the game last set on each object a check watches: the end of its
// latest scale tween, else its scale when first seen or when it last changed parent (the
// world scale is kept through a change of parent, so the game then sets a new local one).
// A punch sets nothing: it ends where it started.
class ScaleMemory {
 public:
  // Called after every frame for each watched object. A violation when the object is
  // visible, no tween runs on it, and its local scale is not the one its game set.
  std::optional<Violation> Observe(const GameObject& object, const Motion& motion);

 private:
  struct Seen {
    glm::vec3 set{1.0f};
    HandleId parent;
  };
  std::unordered_map<std::uint64_t, Seen> seen_;
};

// One visit of a level: sees the world after each of its frames.
class LevelCheck {
 public:
  virtual ~LevelCheck() = default;
  // The first broken invariant after this frame, if any.
  virtual std::optional<Violation> Check(World& world, const Motion& motion) = 0;
};

struct GameCheck {
  std::string game;                                    // "hexblast"
  std::function<bool(const Scene&)> plays;             // whether a loaded scene holds the game
  std::function<std::unique_ptr<LevelCheck>()> start;  // a check for one visit
};

// The registry. A check of a name already registered replaces it.
void AddGameCheck(GameCheck check);
const std::vector<GameCheck>& GameChecks();
// The check of the game a scene holds (the first registered that plays it), or none.
const GameCheck* GameCheckFor(const Scene& scene);

// Helpers shared by the checks.
// A key for maps by object: its handle, unique for the object's life.
inline std::uint64_t KeyOf(const Object& object) {
  const HandleId id = object.handle();
  return (static_cast<std::uint64_t>(id.generation) << 32) | id.index;
}
inline constexpr float kPlaceTolerance = 1e-3f;
bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance = kPlaceTolerance);
std::string Describe(const glm::vec3& v);
std::string PathOf(const GameObject* object);
// Active in the hierarchy with an enabled mesh renderer on it or below it.
bool Visible(const GameObject& object);
// The scene's one T, kept between frames while it lives: searching the scene every frame
// costs more than the rest of a check on a large board.
template <class T>
T* FindKept(Ref<T>& kept, const Scene& scene) {
  if (T* t = kept.Get(); t && &t->gameObject().scene() == &scene) return t;
  kept = scene.FindObjectOfType<T>();
  return kept.Get();
}
// The children of parent that carry a T, inactive ones included, in child order.
template <class T>
std::vector<T*> ChildrenWith(const Transform* parent) {
  std::vector<T*> out;
  if (!parent) return out;
  for (const Transform* child : parent->Children())
    if (!child->gameObject().IsDestroyed())
      if (T* t = child->gameObject().GetComponent<T>()) out.push_back(t);
  return out;
}
// Every object of the scene that carries a T, inactive ones included, in scene order.
template <class T>
std::vector<T*> AllWith(const Scene& scene) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  std::vector<T*> out;
  for (GameObject* o : objects)
    if (!o->IsDestroyed())
      if (T* t = o->GetComponent<T>()) out.push_back(t);
  return out;
}

}  // namespace pieces
