// The screen-space overlay: elements laid out in screen pixels (origin bottom left, y up).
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
  int sortingOrder = 0;
  static void Reflect(TypeBuilder<Canvas>& t);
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

  Rect ScreenRect() const;
  glm::vec2 ScreenPivot() const;
  // Moves anchoredPosition so that the pivot lands on the screen point.
  void SetScreenPosition(glm::vec2 screenPoint);
  // The rectangle this element is laid out in: the parent element's, or the screen.
  Rect ParentRect() const;
  static void Reflect(TypeBuilder<RectTransform>& t);
};

// Multiplies the alpha of everything below it.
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
  float fontSize = 32.0f;  // pixels
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  const Font* font = nullptr;
  TextAlign alignment = TextAlign::Center;
  static void Reflect(TypeBuilder<Text>& t);
};

class Image final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string sprite;         // an optional picture inside content/ ("" for a plain rectangle)
  float cornerRadius = 0.0f;  // pixels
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

// Turns the frame's pointer state into button clicks.
class UiSystem {
 public:
  explicit UiSystem(World& world) : world_(world) {}
  void ProcessPointer();
  // The topmost clickable button under a screen point.
  Button* ButtonAt(glm::vec2 screenPoint) const;

 private:
  World& world_;
  Ref<Button> pressed_;
};

}  // namespace pieces
