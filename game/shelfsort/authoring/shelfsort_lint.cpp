#include "game/shelfsort/authoring/shelfsort_lint.h"

#include <map>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/physics/colliders.h"
#include "game/shelfsort/shelf_sort.h"
#include "game/shelfsort/shelf_sort_goal.h"

namespace pieces {

namespace {

// A transfer fills its target shelf up to this many pieces, the m-th at stackPos[m - 1].
constexpr std::size_t kShelfPlaces = 4;

std::string At(const GameObject& object, std::string_view component) {
  return "object " + Quote(object.Path()) + ", component " + std::string(component) + ": ";
}

// The background the pick ray can hit: an active object tagged "Ground" with a collider.
bool HasGround(const std::vector<GameObject*>& objects) {
  for (const GameObject* object : objects) {
    if (object->tag != "Ground" || !object->activeInHierarchy()) continue;
    std::vector<Collider*> colliders;
    object->GetComponents(colliders);
    for (const Collider* c : colliders)
      if (c->enabled()) return true;
  }
  return false;
}

// The level's goal: without one the level never ends; with one, every kind must fit on one
// shelf and have a shelf of its own, or the shelves can never be sorted.
void CheckGoal(const std::vector<GameObject*>& objects, const GameObject& manager,
               LintReport& report) {
  const GameObject* goal = nullptr;
  std::map<std::string, std::size_t> kinds;
  std::size_t shelves = 0;
  for (const GameObject* object : objects) {
    if (!goal && object->GetComponent<ShelfSortGoal>()) goal = object;
    if (const Shelfs* shelf = object->GetComponent<Shelfs>()) {
      ++shelves;
      for (const Ref<Origami>& piece : shelf->origamis)
        if (piece) ++kinds[piece->objName];
    }
  }
  if (!goal) {
    report.Add(At(manager, "SelectManager") +
               "the level has no ShelfSortGoal (the template \"shelfsort/Goal\"), so it never "
               "ends");
    return;
  }
  for (const auto& [kind, count] : kinds)
    if (count > kShelfPlaces)
      report.Add(At(*goal, "ShelfSortGoal") + "the level has " + std::to_string(count) +
                 " pieces of kind " + Quote(kind) + "; a shelf holds " +
                 std::to_string(kShelfPlaces) + ", so they can never stand on one shelf");
  if (kinds.size() > shelves)
    report.Add(At(*goal, "ShelfSortGoal") + "the level has " + std::to_string(kinds.size()) +
               " kinds on " + std::to_string(shelves) +
               " shelves, so the shelves can never be sorted");
}

}  // namespace

void CheckShelfSortLevel(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  const GameObject* manager = nullptr;
  for (const GameObject* object : objects) {
    if (!manager && object->GetComponent<SelectManager>()) manager = object;
    if (const Shelfs* shelf = object->GetComponent<Shelfs>())
      if (shelf->stackPos.size() < kShelfPlaces)
        report.Add(At(*object, "Shelfs") + "stackPos lists " +
                   std::to_string(shelf->stackPos.size()) +
                   " places; a transfer fills a shelf "
                   "up to " +
                   std::to_string(kShelfPlaces) + " pieces");
  }
  if (manager && !HasGround(objects))
    report.Add(At(*manager, "SelectManager") +
               "the level has no active object tagged \"Ground\" with a collider, so a tap on "
               "the background never puts lifted pieces back down");
  if (manager) CheckGoal(objects, *manager, report);
}

}  // namespace pieces
