#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace pieces {

float CanvasScaler::ScaleFactor(glm::vec2 screen) const {
  const glm::vec2 ref = referenceResolution;
  if (!(ref.x > 0.0f && ref.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f)) return 1.0f;
  const glm::vec2 ratio = screen / ref;
  float scale = 1.0f;
  switch (screenMatchMode) {
    case ScreenMatchMode::MatchWidthOrHeight: {
      const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
      scale = std::exp2(glm::mix(std::log2(ratio.x), std::log2(ratio.y), match));
      break;
    }
    case ScreenMatchMode::Expand:
      scale = std::min(ratio.x, ratio.y);
      break;
    case ScreenMatchMode::Shrink:
      scale = std::max(ratio.x, ratio.y);
      break;
  }
  return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

float Canvas::ScaleFactor() const {
  const auto* scaler = gameObject().GetComponent<CanvasScaler>();
  return scaler && scaler->enabled() ? scaler->ScaleFactor(world().screenSize) : 1.0f;
}

namespace {

// An element's rectangle in the units of its canvas, whose own rectangle is the screen in
// those units; scale receives the canvas's screen pixels per unit. Layout happens in canvas
// units so that a scaled canvas keeps its proportions; only the result is scaled.
Rect CanvasRect(const RectTransform& element, float& scale) {
  const GameObject& object = element.gameObject();
  const glm::vec2 screen = element.world().screenSize;
  if (const auto* canvas = object.GetComponent<Canvas>()) {
    scale = canvas->ScaleFactor();
    return {{0.0f, 0.0f}, screen / scale};
  }
  Rect parent{{0.0f, 0.0f}, screen};
  scale = 1.0f;
  for (const Transform* t = element.transform().Parent(); t; t = t->Parent()) {
    if (const auto* canvas = t->gameObject().GetComponent<Canvas>()) {
      scale = canvas->ScaleFactor();
      parent = {{0.0f, 0.0f}, screen / scale};
      break;
    }
    if (const auto* r = t->gameObject().GetComponent<RectTransform>()) {
      parent = CanvasRect(*r, scale);
      break;
    }
  }
  const glm::vec2 ps = parent.Size();
  const glm::vec2 size = (element.anchorMax - element.anchorMin) * ps + element.sizeDelta;
  const glm::vec2 anchor =
      parent.min +
      (element.anchorMin + (element.anchorMax - element.anchorMin) * element.pivot) * ps;
  const glm::vec2 min = anchor + element.anchoredPosition - element.pivot * size;
  return {min, min + size};
}

Rect Scaled(const Rect& r, float scale) {
  return {r.min * scale, r.max * scale};
}

}  // namespace

Rect RectTransform::ParentRect() const {
  for (const Transform* t = transform().Parent(); t; t = t->Parent()) {
    if (t->gameObject().GetComponent<Canvas>()) break;
    if (const auto* r = t->gameObject().GetComponent<RectTransform>()) return r->ScreenRect();
  }
  return {{0.0f, 0.0f}, world().screenSize};
}

Rect RectTransform::ScreenRect() const {
  float scale = 1.0f;
  const Rect r = CanvasRect(*this, scale);
  return Scaled(r, scale);
}

float RectTransform::CanvasScale() const {
  float scale = 1.0f;
  CanvasRect(*this, scale);
  return scale;
}

glm::vec2 RectTransform::ScreenPivot() const {
  const Rect r = ScreenRect();
  return r.min + pivot * r.Size();
}

void RectTransform::SetScreenPosition(glm::vec2 screenPoint) {
  float scale = 1.0f;
  const Rect r = CanvasRect(*this, scale);
  anchoredPosition += screenPoint / scale - (r.min + pivot * r.Size());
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

bool TakesPresses(const GameObject& object) {
  for (const auto& c : object.Components()) {
    if (!c->enabled()) continue;
    if (dynamic_cast<const Button*>(c.get())) return true;
    if (const auto* image = dynamic_cast<const Image*>(c.get()); image && image->raycastTarget)
      return true;
    if (const auto* text = dynamic_cast<const Text*>(c.get()); text && text->raycastTarget)
      return true;
  }
  return false;
}

// Walks a canvas in drawing order (parents before children, children in order), as the
// renderer does, so the last element hit is the one drawn on top.
void HitIn(GameObject& object, float alpha, bool root, glm::vec2 point, GameObject*& top) {
  if (!object.activeSelf()) return;
  if (!root) {
    if (const auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->enabled())
      return;  // a nested canvas is its own layer
    if (const auto* group = object.GetComponent<CanvasGroup>()) alpha *= group->alpha;
  }
  // Alpha only multiplies on the way down: under a faint group nothing takes presses.
  if (alpha < kUiPressAlpha) return;
  if (const auto* rect = object.GetComponent<RectTransform>();
      rect && TakesPresses(object) && rect->ScreenRect().Contains(point))
    top = &object;
  for (Transform* child : object.transform().Children())
    HitIn(child->gameObject(), alpha, false, point, top);
}

}  // namespace

UiHit UiSystem::HitAt(glm::vec2 p) const {
  // The scene's list of canvases, in hierarchy order: no walk over every object of a
  // large board at each press.
  std::vector<Component*> kept;
  world_.scene().KeptComponents(kept);
  std::vector<Canvas*> canvases;
  for (Component* c : kept)
    if (Canvas* canvas = ComponentAs<Canvas>(c); canvas && canvas->enabled())
      canvases.push_back(canvas);
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  GameObject* top = nullptr;
  for (Canvas* canvas : canvases) {
    GameObject& object = canvas->gameObject();
    HitIn(object, EffectiveAlpha(object), true, p, top);
  }
  UiHit hit;
  if (!top) return hit;
  hit.element = top;
  for (Transform* t = &top->transform(); t; t = t->Parent()) {
    if (auto* button = t->gameObject().GetComponent<Button>(); button && button->enabled()) {
      hit.button = button;
      break;
    }
    if (t->gameObject().GetComponent<Canvas>()) break;
  }
  return hit;
}

void UiSystem::ProcessPointer() {
  const Input& input = world_.input();
  // A press belongs to whatever it went down on until it is released.
  if (!input.PointerHeld() && !input.PointerWentUp()) holdsPointer_ = false;
  if (input.PointerWentDown()) {
    const UiHit hit = HitAt(input.PointerPosition());
    holdsPointer_ = hit.element != nullptr;
    pressed_ = hit.button;
  }
  if (input.PointerWentUp()) {
    Button* pressed = pressed_.Get();
    pressed_ = nullptr;
    if (pressed && ButtonAt(input.PointerPosition()) == pressed) pressed->Click();
  }
}

}  // namespace pieces
