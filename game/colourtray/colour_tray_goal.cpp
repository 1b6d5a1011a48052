#include "game/colourtray/colour_tray_goal.h"

#include <algorithm>
#include <utility>

#include <glm/glm.hpp>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/tween/tween.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/stars.h"

namespace pieces {

namespace {

// The most objects the tray holds, as SelectObjects has it.
constexpr std::size_t kTraySize = 7;
// A tray that never held more than this many objects at once rates 3 stars; one and a half
// times as many, 2.
constexpr int kTrayBudget = 4;
constexpr float kLeaveTime = 0.25f;
constexpr float kCloseUpTime = 0.2f;

template <class T>
bool Contains(const std::vector<T>& list, const GameObject* object) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e == object; }) !=
         list.end();
}

}  // namespace

std::vector<GameObject*> ColourTrayGoal::FirstThree(const SelectObjects& tray) {
  // A three is three different objects: one tapped again is listed twice but counts once.
  for (std::vector<GameObject*>& group : tray.ColourGroups(true))
    if (group.size() >= 3) return std::move(group);
  return {};
}

int ColourTrayGoal::StarsFor(int most) {
  return StarsWithin(most, kTrayBudget);
}

void ColourTrayGoal::Start() {
  const Scene& scene = gameObject().scene();
  tray_ = scene.FindObjectOfType<SelectObjects>();
  std::vector<GameObject*> selectable;
  scene.FindAllWithTag("Selectable", selectable);
  for (GameObject* object : selectable) {
    Color color;
    if (TryGetObjectColor(*object, color)) objects_.push_back(object);
  }
}

bool ColourTrayGoal::AllMatched() const {
  for (const Ref<GameObject>& entry : objects_) {
    const GameObject* object = entry.Get();
    if (!object) continue;
    // Matched, and shrunk away: the win shows once the last three has left.
    if (!Contains(matched_, object) || object->activeSelf()) return false;
  }
  return true;
}

void ColourTrayGoal::Leave(SelectObjects& tray, const std::vector<GameObject*>& three) {
  auto& entries = tray.currentObj;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Ref<GameObject>& e) { return Contains(three, e.Get()); }),
                entries.end());
  // A press held on one of them must not send it back in on its release.
  if (Contains(three, tray.selectedObject.Get())) tray.selectedObject = nullptr;
  TweenSystem& tweens = world().tweens();
  for (GameObject* object : three) {
    matched_.push_back(object);
    std::vector<Collider*> colliders;
    object->GetComponents(colliders);
    for (Collider* collider : colliders) collider->SetEnabled(false);
    const Ref<GameObject> gone = object;
    tweens.Scale(object->transform(), glm::vec3(0.0f), kLeaveTime).OnComplete([gone] {
      if (GameObject* o = gone.Get()) o->SetActive(false);
    });
  }
  CloseUp(tray);
}

void ColourTrayGoal::CloseUp(SelectObjects& tray) {
  TweenSystem& tweens = world().tweens();
  for (std::size_t i = 0; i < tray.currentObj.size() && i < tray.ObjPos.size(); ++i) {
    GameObject* object = tray.currentObj[i].Get();
    const Transform* slot = tray.ObjPos[i].Get();
    if (!object || !slot) continue;
    const glm::vec3 to = slot->Position();
    if (glm::distance(object->transform().Position(), to) < 1e-4f) continue;
    // A move still on its way to the old slot ends where the object is.
    tweens.Kill(object->transform());
    tweens.Move(object->transform(), to, kCloseUpTime);
  }
}

void ColourTrayGoal::LateUpdate() {
  if (won || lost) return;
  SelectObjects* tray = tray_.Get();
  BoltSortGameManager* flow = BoltSortGameManager::Instance.Get();
  if (!tray || !flow || objects_.empty()) return;
  mostInTray = std::max(mostInTray, static_cast<int>(tray->currentObj.size()));
  const std::vector<GameObject*> three = FirstThree(*tray);
  if (!three.empty()) {
    const TweenSystem& tweens = world().tweens();
    const bool lineUpEnded = std::none_of(three.begin(), three.end(), [&](const GameObject* o) {
      return tweens.CountFor(o->transform()) > 0;
    });
    if (lineUpEnded) Leave(*tray, three);
    return;
  }
  if (AllMatched()) {
    won = true;
    flow->RateWin(StarsFor(mostInTray));
    flow->GameWon();
    return;
  }
  if (tray->currentObj.size() >= std::min(kTraySize, tray->ObjPos.size())) {
    lost = true;
    flow->GameOverScene();
  }
}

void ColourTrayGoal::Reflect(TypeBuilder<ColourTrayGoal>& t) {
  t.Field("won", &ColourTrayGoal::won)
      .Field("lost", &ColourTrayGoal::lost)
      .Field("mostInTray", &ColourTrayGoal::mostInTray);
}

}  // namespace pieces
