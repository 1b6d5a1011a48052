// Presentation components of level scenes: a hand drawn over the screen that follows the
// finger, and objects that keep turned the way the camera looks.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;

// The hand is a presentation aid for showing touches, in a recording of play, say: it is
// shown only when the scene includes it and the player's show-touches setting is on.
class HandCanvas final : public Component {
 public:
  // The preferences key of the show-touches setting: 1 on, 0 or missing off.
  static constexpr const char* kShowTouchesKey = "ShowTouches";

  bool includeHand = false;
  Ref<GameObject> hand;  // a UI element; its position is in screen pixels
  glm::vec2 offset{0.0f};

  void OnValidate() override;
  void Start() override;
  void Update() override;
  static void Reflect(TypeBuilder<HandCanvas>& t);

 private:
  bool ShowTouches() const;
  void ShowHand();
  float scaleFactor = 1.0f;
  // The setting as the hand was last shown or hidden by, so that a change shows at once.
  bool showTouches_ = false;
  [[maybe_unused]] float rotFactor = 0.0f;  // not read
};

class LookAtCamera final : public Component {
 public:
  void Start() override;
  void LateUpdate() override;
  static void Reflect(TypeBuilder<LookAtCamera>& t);

 private:
  Ref<Camera> mainCamera;
};

}  // namespace pieces
