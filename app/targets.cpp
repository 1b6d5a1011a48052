/*
 * Turns the world's present state into screen points for scripted input: scene objects through the
 * main camera, buttons through the UI's own hit test. The lists hold raw pointers, so they are
 * good only while those objects live.
 */
#include "app/targets.h"

#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace pieces {

std::vector<ScreenTarget> ScreenTargets(World& world, bool selectableOnly) {
  std::vector<ScreenTarget> out;
  const Camera* camera = Camera::Main(world);
  if (!camera) return out;
  std::vector<GameObject*> all;
  world.scene().AllObjects(all);
  for (GameObject* o : all) {
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    // With selectableOnly the tag alone decides, collider or not; otherwise a collider is needed
    // and the tag is ignored.
    if (selectableOnly ? o->tag != "Selectable" : !o->GetComponent<Collider>()) continue;
    const glm::vec3 p = camera->WorldToScreenPoint(o->transform().Position());
    // A point behind the camera can still project inside the screen, so depth is tested too.
    if (!(p.z > 0.0f) || p.x < 0.0f || p.y < 0.0f || p.x > world.screenSize.x ||
        p.y > world.screenSize.y)
      continue;
    out.push_back({o, glm::vec2(p)});
  }
  return out;
}

std::vector<Button*> VisibleButtons(World& world) {
  std::vector<Button*> out;
  std::vector<GameObject*> all;
  world.scene().AllObjects(all);
  for (GameObject* o : all) {
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    Button* b = o->GetComponent<Button>();
    if (!b || !b->enabled() || !o->GetComponent<RectTransform>()) continue;
    // A button covered at its centre by another is left out, as the hit test finds the other one.
    if (world.ui().ButtonAt(ButtonCentre(*b)) == b) out.push_back(b);
  }
  return out;
}

glm::vec2 ButtonCentre(const Button& button) {
  // The RectTransform is used unchecked: the button must have one, which VisibleButtons tests
  // before calling.
  return button.gameObject().GetComponent<RectTransform>()->ScreenRect().Center();
}

void PutAwayMenus(World& world) {
  std::vector<GameObject*> menus;
  world.scene().FindAllWithTag("Menu", menus);
  for (GameObject* menu : menus) menu->SetActive(false);
}

bool IsFlowButton(const Button& button) {
  return button.operation == "NextLevel" || button.operation == "PlayAgain";
}

}  // namespace pieces
