// The screen-space overlay: elements laid out in canvas units over the screen (origin bottom
// left, y up). A canvas without a CanvasScaler has one unit a screen pixel; with one, its
// units follow the screen's size (see CanvasScaler), so a layout looks alike on a phone's
// page and in a desktop window.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/render/assets.h"

namespace pieces {

template <class C>
class TypeBuilder;
class World;

struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 Size() const { return max - min; }
  glm::vec2 Center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
};

// Marks the root of an overlay; its rectangle is the whole screen.
class Canvas final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  // Its scene lists it: a fit of the camera finds the level's UI without a walk over
  // every object.
  bool KeptByScene() const override { return true; }
  int sortingOrder = 0;
  // Screen pixels per canvas unit: the CanvasScaler's on this object, else 1.
  float ScaleFactor() const;
  static void Reflect(TypeBuilder<Canvas>& t);
};

// How a CanvasScaler compares the screen with its reference resolution.
enum class ScreenMatchMode {
  // Blends the width ratio and the height ratio by matchWidthOrHeight (0 the width,
  // 1 the height), in logarithms, so that doubling either side weighs the same.
  MatchWidthOrHeight,
  // The smaller ratio: the whole reference rectangle stays on the screen.
  Expand,
  // The larger ratio: the reference rectangle covers the screen.
  Shrink,
};

// On a canvas's object: lays the canvas out as if the screen were referenceResolution
// units, scaled to the real screen. The scale depends on the screen's size in pixels alone,
// never on a device pixel ratio: a page drawn at twice its CSS size and a window of the
// same pixel size show the same picture.
class CanvasScaler final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  glm::vec2 referenceResolution{390.0f, 844.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.0f;
  // Screen pixels per canvas unit on a screen of that size (1 when either is not positive).
  float ScaleFactor(glm::vec2 screenSize) const;
  static void Reflect(TypeBuilder<CanvasScaler>& t);
};

// Placement of a UI element within its parent's rectangle: the anchors are fractions of
// the parent's rectangle, the pivot a fraction of the element's own, and the anchored
// position the pivot's offset from the anchor point.
class RectTransform final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f};

  // The element's rectangle in screen pixels.
  Rect ScreenRect() const;
  glm::vec2 ScreenPivot() const;
  // Moves anchoredPosition so that the pivot lands on the screen point.
  void SetScreenPosition(glm::vec2 screenPoint);
  // The rectangle this element is laid out in, in screen pixels: the parent element's, or
  // the screen.
  Rect ParentRect() const;
  // Screen pixels per unit of this element's canvas (1 outside a canvas).
  float CanvasScale() const;
  static void Reflect(TypeBuilder<RectTransform>& t);
};

// Multiplies the alpha of everything below it. Below kUiPressAlpha nothing under it takes a
// press (see UiSystem), so a panel fading in or out is not pressed while barely visible.
class CanvasGroup final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  float alpha = 1.0f;
  static void Reflect(TypeBuilder<CanvasGroup>& t);
};

enum class TextAlign { Left, Center, Right };

class Text final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  std::string text;
  float fontSize = 32.0f;  // canvas units
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  const Font* font = nullptr;
  TextAlign alignment = TextAlign::Center;
  // Takes presses over its rectangle (a label usually lets them through).
  bool raycastTarget = false;
  static void Reflect(TypeBuilder<Text>& t);
};

class Image final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string sprite;         // an optional picture inside content/ ("" for a plain rectangle)
  float cornerRadius = 0.0f;  // canvas units
  // Takes presses over its rectangle, so they do not reach what lies behind it (a panel's
  // backdrop). Off by default: a picture shown over the board (a counter, a side bar, an
  // opening curtain) lets the player's taps through to it.
  bool raycastTarget = false;
  static void Reflect(TypeBuilder<Image>& t);
};

class Slider final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  float value = 0.0f;  // 0..1
  Color backgroundColor{0.2f, 0.2f, 0.2f, 0.6f};
  Color fillColor{0.3f, 0.9f, 0.4f, 1.0f};
  void SetValue(float v);
  static void Reflect(TypeBuilder<Slider>& t);
};

// A click (a press and a release on its rectangle) invokes operation of the component
// named component on target.
class Button final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  Ref<GameObject> target;
  std::string component;
  std::string operation;
  // Runs the bound operation as a click would; false, with an error line, if the binding
  // names nothing that exists.
  bool Click();
  static void Reflect(TypeBuilder<Button>& t);
};

// The alpha that reaches an element: the product of the canvas groups above it.
float EffectiveAlpha(const GameObject& object);

// The least effective alpha at which an element takes presses. A panel fading in takes none
// until it is at least half there; one fading out takes them until it is less than half.
inline constexpr float kUiPressAlpha = 0.5f;

// What a press at a screen point lands on: the topmost element that takes presses (an
// enabled Button, or an Image or Text that is a raycast target) on an active object whose
// effective alpha is at least kUiPressAlpha; and the button it belongs to (the element's
// own, or the nearest one above it), if any.
struct UiHit {
  GameObject* element = nullptr;
  Button* button = nullptr;
};

// Turns the frame's pointer state into button clicks, and keeps a press that lands on the
// UI away from the world: from the frame it goes down on an element that takes presses
// until the frame it is released, HoldsPointer() is true and Physics::PickAt finds nothing.
class UiSystem {
 public:
  explicit UiSystem(World& world) : world_(world) {}
  void ProcessPointer();
  UiHit HitAt(glm::vec2 screenPoint) const;
  // The button a press at a screen point would click: the topmost element's, so nothing
  // covered by a panel is clicked through it.
  Button* ButtonAt(glm::vec2 screenPoint) const { return HitAt(screenPoint).button; }
  // The pointer's current press (and its release frame) landed on the UI.
  bool HoldsPointer() const { return holdsPointer_; }

 private:
  World& world_;
  Ref<Button> pressed_;
  bool holdsPointer_ = false;
};

}  // namespace pieces
