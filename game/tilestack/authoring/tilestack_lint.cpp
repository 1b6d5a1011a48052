#include "game/tilestack/authoring/tilestack_lint.h"

#include <map>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "game/common/hexa_tiles.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"
#include "game/tilestack/tile_stack_goal.h"

namespace pieces {

namespace {

// A stack of this many tiles is cleared.
constexpr int kClearable = 3;

std::string At(const GameObject& object, std::string_view component) {
  return "object " + Quote(object.Path()) + ", component " + std::string(component) + ": ";
}

void CheckPositions(const StackManager& manager, LintReport& report) {
  const std::string at = At(manager.gameObject(), "StackManager");
  for (std::size_t i = 0; i < manager.stackPositions.size(); ++i) {
    const StackManager::StackPositions& position = manager.stackPositions[i];
    const std::string field = "stackPositions[" + std::to_string(i) + "]";
    // A tile placed there would have no slot to jump to.
    if (position.stackPos.empty())
      report.Add(at + field + ".stackPos is empty: the stack position has no slot");
    // Placement takes a free position without a look at its tiles, so the next tile would
    // land on top of them as if the stack were empty.
    if (!position.isOccupied && !position.tiles.empty())
      report.Add(at + field + " holds " + std::to_string(position.tiles.size()) +
                 " tiles but isOccupied is clear: a free position must hold none");
  }
}

// The tiles the pointer can pick: every object tagged "Selectable".
void CheckTiles(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  for (const GameObject* object : objects)
    if (object->tag == "Selectable" && !object->GetComponent<Tiles>())
      report.Add("object " + Quote(object->Path()) +
                 ": tagged \"Selectable\" but has no Tiles component, so a tap would place a "
                 "tile of no kind");
}

// The level's goal: without one the level never ends; with one, every kind needs tiles
// enough for a clear, or they can never be cleared and the level never won.
void CheckGoal(const std::vector<GameObject*>& objects, const GameObject& input,
               LintReport& report) {
  const GameObject* goal = nullptr;
  std::map<std::string, int> kinds;
  for (const GameObject* object : objects) {
    if (!goal && object->GetComponent<TileStackGoal>()) goal = object;
    if (const Tiles* tile = object->GetComponent<Tiles>(); tile && object->tag == "Selectable")
      ++kinds[tile->tileName];
  }
  if (!goal) {
    report.Add(At(input, "InputManager") +
               "the level has no TileStackGoal (the template \"tilestack/Goal\"), so it never "
               "ends");
    return;
  }
  for (const auto& [kind, count] : kinds)
    if (count < kClearable)
      report.Add(At(*goal, "TileStackGoal") + "the level has " + std::to_string(count) +
                 " tiles of kind " + Quote(kind) + "; a clear takes " + std::to_string(kClearable) +
                 ", so they can never be cleared");
}

}  // namespace

void CheckTileStackLevel(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  const GameObject* input = nullptr;
  for (const GameObject* object : objects) {
    if (const StackManager* manager = object->GetComponent<StackManager>())
      CheckPositions(*manager, report);
    if (!input && object->GetComponent<InputManager>()) input = object;
  }
  if (!input) return;
  CheckTiles(scene, report);
  CheckGoal(objects, *input, report);
}

}  // namespace pieces
