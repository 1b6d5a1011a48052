// The colour tray game's invariants. No object is lost or made; the tray lists at most seven
// objects and no more than it has slots; at rest an object not in the tray lies where the
// level put it, and one in the tray on a slot it was sent to or, once its colour has three
// in the tray, on the row the last arrangement of its colour laid out: the same height and
// depth as the others off their slots, at steps of 1.5 along X.
//
// With the level's goal, three objects of a colour leave the tray once their line-up has
// ended: they are taken off its list, shrink away and are put away (inactive). So the tray
// never lists an object that is put away, and three objects of one colour never rest in it
// together while the level goes on.
//
// An object already in the tray may be tapped again and listed once more: that is a state of
// the game, and two objects may overlap where a row crosses a slot.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "game/colourtray/colour_tray_goal.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"

namespace pieces {

namespace {

constexpr std::size_t kTraySize = 7;
constexpr float kRowStep = 1.5f;

// Whether d is a whole number of row steps.
bool OnRowStep(float d) {
  const float steps = std::round(d / kRowStep);
  return std::abs(d - steps * kRowStep) <= kPlaceTolerance;
}

class ColourTrayCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const SelectObjects* tray = FindKept(tray_, scene);
    if (!tray) return std::nullopt;
    // The objects to send, inactive ones too: those tagged "Selectable".
    std::vector<GameObject*> all;
    scene.AllObjects(all);
    std::vector<GameObject*> objects;
    for (GameObject* o : all)
      if (!o->IsDestroyed() && o->tag == "Selectable") objects.push_back(o);
    if (firstLook_) {
      firstLook_ = false;
      objectCount_ = objects.size();
      for (const GameObject* o : objects) loosePlace_[KeyOf(*o)] = o->transform().Position();
    }
    if (objects.size() != objectCount_)
      return Broken(invariant::kCount, &tray->gameObject(),
                    std::to_string(objects.size()) +
                        " objects in the scene; the level began with " +
                        std::to_string(objectCount_));
    const std::vector<Ref<GameObject>>& inTray = tray->currentObj;
    if (inTray.size() > std::min(kTraySize, tray->ObjPos.size()))
      return Broken(invariant::kCount, &tray->gameObject(),
                    "the tray lists " + std::to_string(inTray.size()) + " objects");
    for (std::size_t i = 0; i < inTray.size(); ++i) {
      if (!inTray[i])
        return Broken(invariant::kCount, &tray->gameObject(),
                      "tray entry " + std::to_string(i) + " is gone");
      if (!inTray[i]->activeInHierarchy())
        return Broken(invariant::kCount, inTray[i].Get(),
                      "put away, yet still listed as tray entry " + std::to_string(i));
    }
    if (const ColourTrayGoal* goal = scene.FindObjectOfType<ColourTrayGoal>();
        goal && !goal->won && !goal->lost) {
      const std::vector<GameObject*> three = ColourTrayGoal::FirstThree(*tray);
      if (!three.empty() && std::all_of(three.begin(), three.end(),
                                        [&](const GameObject* o) { return motion.Resting(*o); }))
        return Broken(invariant::kFullStack, three.front(),
                      std::to_string(three.size()) +
                          " objects of its colour rest in the tray and have not left it");
    }

    // The colour groups of the tray, counting an object listed twice twice.
    std::vector<std::pair<Color, std::size_t>> groups;
    for (const Ref<GameObject>& entry : inTray) {
      Color c;
      if (!TryGetObjectColor(*entry, c)) continue;
      auto g =
          std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == c; });
      if (g == groups.end())
        groups.push_back({c, 1});
      else
        ++g->second;
    }
    // Objects of the tray resting off every slot they were sent to, by colour.
    std::vector<std::pair<Color, std::vector<const GameObject*>>> offSlot;
    for (const GameObject* object : objects) {
      if (auto v = scales_.Observe(*object, motion)) return v;
      if (!motion.Resting(*object) || !object->activeInHierarchy()) continue;
      const glm::vec3 at = object->transform().Position();
      bool listed = false;
      bool onSlot = false;
      for (std::size_t i = 0; i < inTray.size(); ++i) {
        if (inTray[i].Get() != object) continue;
        listed = true;
        const Transform* slot = tray->ObjPos[i].Get();
        onSlot = onSlot || (slot && Near(at, slot->Position()));
      }
      if (!listed) {
        if (!Near(at, loosePlace_[KeyOf(*object)]))
          return Broken(invariant::kOffPlace, object,
                        "not in the tray, yet rests at " + Describe(at) +
                            ", not where the level put it " +
                            Describe(loosePlace_[KeyOf(*object)]));
        continue;
      }
      if (onSlot) continue;
      Color c;
      const bool coloured = TryGetObjectColor(*object, c);
      const auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& x) { return coloured && x.first == c; });
      if (g == groups.end() || g->second < 3)
        return Broken(invariant::kOffPlace, object,
                      "in the tray, rests at " + Describe(at) +
                          ", on none of its slots, and its colour has not three to line up");
      auto row =
          std::find_if(offSlot.begin(), offSlot.end(), [&](const auto& x) { return x.first == c; });
      if (row == offSlot.end()) {
        offSlot.push_back({c, {}});
        row = offSlot.end() - 1;
      }
      row->second.push_back(object);
    }
    for (const auto& [colour, row] : offSlot) {
      const glm::vec3 first = row.front()->transform().Position();
      for (const GameObject* object : row) {
        const glm::vec3 p = object->transform().Position();
        if (std::abs(p.y - first.y) > kPlaceTolerance ||
            std::abs(p.z - first.z) > kPlaceTolerance || !OnRowStep(p.x - first.x))
          return Broken(invariant::kOffPlace, object,
                        "rests at " + Describe(p) + ", off its slots and off the row of " +
                            PathOf(row.front()) + " " + Describe(first));
      }
    }
    return std::nullopt;
  }

 private:
  Ref<SelectObjects> tray_;
  bool firstLook_ = true;
  std::size_t objectCount_ = 0;
  std::unordered_map<std::uint64_t, glm::vec3> loosePlace_;
  ScaleMemory scales_;
};

}  // namespace

void RegisterColourTrayCheck() {
  AddGameCheck(
      {"colourtray",
       [](const Scene& scene) { return scene.FindObjectOfType<SelectObjects>() != nullptr; },
       [] { return std::make_unique<ColourTrayCheck>(); }});
}

}  // namespace pieces
