#include "game/shelfsort/authoring/shelfsort_lint.h"

#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/physics/colliders.h"
#include "game/shelfsort/shelf_sort.h"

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
}

}  // namespace pieces
