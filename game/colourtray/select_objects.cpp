/*
 * Lets the player fill a row of slots by tapping objects. Update turns a press and its release
 * into StartMoving, which lists the object, sends it towards its slot and has CheckMatchingColors
 * group the list by colour and line up the first large enough group. The length of currentObj is
 * both the fill count and the index of the next slot.
 */
#include "game/colourtray/select_objects.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "game/common/hexa_tiles.h"

namespace pieces {

namespace {

// The most objects the tray holds.
constexpr std::size_t kTraySize = 7;

}  // namespace

void SelectObjects::Reflect(TypeBuilder<SelectObjects>& t) {
  t.Field("ObjPos", &SelectObjects::ObjPos)
      .Field("currentObj", &SelectObjects::currentObj)
      .Field("selectedObject", &SelectObjects::selectedObject);
}

void SelectObjects::Start() {
  mainCamera = Camera::Main(world());
}

// The press is handled before the release, so a tap that begins and ends within one frame can
// still count. The release is not tested against the object: letting go anywhere sends it.
void SelectObjects::Update() {
  Input& input = world().input();
  if (input.PointerWentDown()) {
    const auto hit = world().physics().PickAt(input.PointerPosition());
    if (hit && !selectedObject && hit->gameObject->tag == "Selectable")
      selectedObject = hit->gameObject;
  }
  if (input.PointerWentUp() && selectedObject) {
    StartMoving(selectedObject.Get());
    selectedObject = nullptr;
  }
}

void SelectObjects::StartMoving(GameObject* _selectedObject) {
  if (!_selectedObject || currentObj.size() >= kTraySize) return;
  // A tray with fewer slots than seven is full when its slots are.
  const std::size_t slot = currentObj.size();
  if (slot >= ObjPos.size() || !ObjPos[slot]) {
    Log::Warning("SelectObjects: the tray has no slot " + std::to_string(slot) +
                 "; the object stays where it is");
    return;
  }
  // Listed before the colour check so that this arrival counts towards a three.
  currentObj.push_back(_selectedObject);
  world().tweens().Move(_selectedObject->transform(), ObjPos[slot]->Position(), 0.2f);
  CheckMatchingColors();
}

std::vector<std::vector<GameObject*>> SelectObjects::ColourGroups(bool distinct) const {
  std::vector<Color> colors;
  std::vector<std::vector<GameObject*>> groups;
  for (const Ref<GameObject>& entry : currentObj) {
    GameObject* object = entry.Get();
    Color color;
    if (!object || !TryGetObjectColor(*object, color)) continue;
    // An unknown colour gives the size of colors, the index its new group is about to take, so
    // colors and groups must grow together.
    const auto at =
        static_cast<std::size_t>(std::find(colors.begin(), colors.end(), color) - colors.begin());
    if (at == colors.size()) {
      colors.push_back(color);
      groups.emplace_back();
    }
    std::vector<GameObject*>& group = groups[at];
    if (!distinct || std::find(group.begin(), group.end(), object) == group.end())
      group.push_back(object);
  }
  return groups;
}

void SelectObjects::CheckMatchingColors() {
  // An object tapped twice counts twice towards its colour's three.
  for (std::vector<GameObject*>& group : ColourGroups(false)) {
    if (group.size() >= 3) {
      ArrangeObjects(group);
      return;
    }
  }
}

// Sorts only the caller's temporary group, so currentObj keeps its arrival order. The row starts
// at the mean x and runs right: a mean of 2 gives 2, 3.5 and 5.
void SelectObjects::ArrangeObjects(std::vector<GameObject*>& objects) {
  glm::vec3 mean(0.0f);
  for (const GameObject* object : objects) mean += object->transform().Position();
  mean /= static_cast<float>(objects.size());
  std::stable_sort(objects.begin(), objects.end(), [](const GameObject* a, const GameObject* b) {
    return a->transform().Position().x < b->transform().Position().x;
  });
  for (std::size_t i = 0; i < objects.size(); ++i)
    objects[i]->transform().SetPosition(
        glm::vec3(mean.x + 1.5f * static_cast<float>(i), mean.y, mean.z));
}

}  // namespace pieces
