#include "engine/ui/ui.h"

#include <algorithm>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace pieces {

Rect RectTransform::ParentRect() const {
  for (const Transform* t = transform().Parent(); t; t = t->Parent()) {
    if (t->gameObject().GetComponent<Canvas>()) break;
    if (const auto* r = t->gameObject().GetComponent<RectTransform>()) return r->ScreenRect();
  }
  return {{0.0f, 0.0f}, world().screenSize};
}

Rect RectTransform::ScreenRect() const {
  if (gameObject().GetComponent<Canvas>()) return {{0.0f, 0.0f}, world().screenSize};
  const Rect parent = ParentRect();
  const glm::vec2 ps = parent.Size();
  const glm::vec2 size = (anchorMax - anchorMin) * ps + sizeDelta;
  const glm::vec2 anchor = parent.min + (anchorMin + (anchorMax - anchorMin) * pivot) * ps;
  const glm::vec2 pivotPoint = anchor + anchoredPosition;
  const glm::vec2 min = pivotPoint - pivot * size;
  return {min, min + size};
}

glm::vec2 RectTransform::ScreenPivot() const {
  const Rect r = ScreenRect();
  return r.min + pivot * r.Size();
}

void RectTransform::SetScreenPosition(glm::vec2 screenPoint) {
  anchoredPosition += screenPoint - ScreenPivot();
}

void Slider::SetValue(float v) {
  value = std::clamp(v, 0.0f, 1.0f);
}

bool Button::Click() {
  GameObject* object = target.Get();
  if (!object) {
    Log::Error("Button \"" + gameObject().Path() + "\" has no target object");
    return false;
  }
  for (const auto& c : object->Components()) {
    if (c->TypeName() == component) return InvokeOperation(*c, operation);
  }
  Log::Error("Button \"" + gameObject().Path() + "\": \"" + object->Path() +
             "\" has no component " + component);
  return false;
}

float EffectiveAlpha(const GameObject& object) {
  float alpha = 1.0f;
  for (const Transform* t = &object.transform(); t; t = t->Parent())
    if (const auto* g = t->gameObject().GetComponent<CanvasGroup>()) alpha *= g->alpha;
  return alpha;
}

namespace {
// The sorting order of the canvas an element is drawn with: its nearest enabled canvas.
int SortingOrderOf(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->Parent())
    if (const auto* canvas = t->gameObject().GetComponent<Canvas>(); canvas && canvas->enabled())
      return canvas->sortingOrder;
  return 0;
}
}  // namespace

Button* UiSystem::ButtonAt(glm::vec2 p) const {
  std::vector<Button*> buttons;
  world_.scene().FindObjectsOfType(buttons);
  // Drawn on top is what takes the click: canvases by their sorting order, as the renderer
  // draws them, and within one canvas later elements over earlier ones. An invisible
  // button (alpha 0, say a panel still waiting to fade in) takes no clicks.
  Button* top = nullptr;
  int topOrder = 0;
  for (Button* b : buttons) {
    if (!b->enabled() || EffectiveAlpha(b->gameObject()) <= 0.0f) continue;
    const auto* rect = b->gameObject().GetComponent<RectTransform>();
    if (!rect || !rect->ScreenRect().Contains(p)) continue;
    const int order = SortingOrderOf(b->gameObject());
    if (!top || order >= topOrder) {
      top = b;
      topOrder = order;
    }
  }
  return top;
}

void UiSystem::ProcessPointer() {
  const Input& input = world_.input();
  if (input.PointerWentDown()) pressed_ = ButtonAt(input.PointerPosition());
  if (input.PointerWentUp()) {
    Button* pressed = pressed_.Get();
    pressed_ = nullptr;
    if (pressed && ButtonAt(input.PointerPosition()) == pressed) pressed->Click();
  }
}

}  // namespace pieces
