/*
 * Keeps a hand picture at the pointer and turns objects to match the main camera's direction. The
 * hand's visibility combines a scene flag with a preference, which each update compares with the
 * value last applied, so a change made during play is picked up. The camera is looked up once at
 * the start and followed in the late update.
 */
#include "game/shell/presentation.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace pieces {

bool HandCanvas::ShowTouches() const {
  return world().prefs().GetInt(kShowTouchesKey) != 0;
}

void HandCanvas::ShowHand() {
  showTouches_ = ShowTouches();
  if (GameObject* picture = hand.Get()) picture->SetActive(includeHand && showTouches_);
}

void HandCanvas::OnValidate() {
  ShowHand();
}

void HandCanvas::Start() {
  ShowHand();
}

void HandCanvas::Update() {
  if (ShowTouches() != showTouches_) ShowHand();
  // The hand is moved and scaled even while it is hidden, so it is already in place when the
  // setting turns it on.
  GameObject* picture = hand.Get();
  if (!picture) return;
  const Input& input = world().input();
  const glm::vec2 pointer = input.PointerPosition();
  const glm::vec2 at = pointer + offset;
  if (RectTransform* rect = picture->GetComponent<RectTransform>())
    rect->SetScreenPosition(at);
  else
    picture->transform().SetPosition(glm::vec3(at, 0.0f));

  // While the finger is down the hand tilts and shrinks a little.
  float angle = 0.0f;
  if (input.PointerHeld()) {
    scaleFactor = 0.8f;
    angle = 20.0f;
  } else {
    scaleFactor = 1.0f;
  }
  Transform& t = picture->transform();
  world().tweens().LocalRotate(t, glm::vec3(0.0f, 0.0f, angle), 0.25f, RotateMode::Fast);

  // Each frame closes part of the gap to the target scale: at 60 frames a second about a sixth of
  // it. The clamp stops a frame longer than 0.1 s from overshooting.
  const float blend = std::clamp(10.0f * static_cast<float>(world().deltaTime()), 0.0f, 1.0f);
  t.SetLocalScale(glm::mix(t.LocalScale(), glm::vec3(scaleFactor), blend));
}

void HandCanvas::Reflect(TypeBuilder<HandCanvas>& t) {
  t.Field("includeHand", &HandCanvas::includeHand)
      .Field("hand", &HandCanvas::hand)
      .Field("offset", &HandCanvas::offset);
}

void LookAtCamera::Start() {
  mainCamera = Camera::Main(world());
}

void LookAtCamera::LateUpdate() {
  const Camera* camera = mainCamera.Get();
  if (!camera) return;
  const Transform& view = camera->transform();
  // The target is a point ahead of the object along the camera's forward, not the camera itself,
  // so objects anywhere on the screen stay parallel to the view.
  transform().LookAt(transform().Position() + view.Forward(), view.Up());
}

void LookAtCamera::Reflect(TypeBuilder<LookAtCamera>&) {}

}  // namespace pieces
