#include "game/colourtray/authoring/colourtray_lint.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "game/colourtray/colour_tray_goal.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"

namespace pieces {

namespace {

// The tray takes this many objects, the n-th into ObjPos[n - 1].
constexpr std::size_t kTraySlots = 7;

// The level's goal: without one the level never ends; with one, the objects of each colour
// leave the tray in threes, so a colour whose count is no multiple of three is never all
// matched.
void CheckGoal(const std::vector<GameObject*>& objects, const GameObject& tray,
               LintReport& report) {
  const GameObject* goal = nullptr;
  // Colours in the order of their first object, with that object and their count.
  std::vector<std::pair<Color, std::pair<const GameObject*, int>>> colours;
  for (const GameObject* object : objects) {
    if (!goal && object->GetComponent<ColourTrayGoal>()) goal = object;
    Color color;
    if (object->tag != "Selectable" || !object->activeInHierarchy() ||
        !TryGetObjectColor(*object, color))
      continue;
    auto c = std::find_if(colours.begin(), colours.end(),
                          [&](const auto& entry) { return entry.first == color; });
    if (c == colours.end())
      colours.push_back({color, {object, 1}});
    else
      ++c->second.second;
  }
  if (!goal) {
    report.Add("object " + Quote(tray.Path()) +
               ", component SelectObjects: the level has no ColourTrayGoal (the template "
               "\"colourtray/Goal\"), so it never ends");
    return;
  }
  for (const auto& [color, first] : colours)
    if (first.second % 3 != 0)
      report.Add("object " + Quote(goal->Path()) + ", component ColourTrayGoal: the level has " +
                 std::to_string(first.second) + " objects of the colour of " +
                 Quote(first.first->Path()) +
                 "; they leave the tray in threes, so they can never all be matched");
}

}  // namespace

void CheckColourTrayLevel(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  for (const GameObject* object : objects) {
    const SelectObjects* tray = object->GetComponent<SelectObjects>();
    if (!tray) continue;
    if (tray->ObjPos.size() < kTraySlots)
      report.Add("object " + Quote(object->Path()) + ", component SelectObjects: ObjPos lists " +
                 std::to_string(tray->ObjPos.size()) + " tray slots; the tray takes " +
                 std::to_string(kTraySlots) + " objects");
    CheckGoal(objects, *object, report);
  }
}

}  // namespace pieces
