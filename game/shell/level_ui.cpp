/*
 * Builds a level's opening as two tween sequences and plays single fades and punches, keeping no
 * state of its own. Both halves append their steps in the order they appear on screen and check
 * for each part first, so a scene may leave parts out. The callback given to the first half is the
 * only link to the second, which the caller has to start itself.
 */
#include "game/shell/level_ui.h"

#include <utility>

#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {

constexpr float kPunchDuration = 0.3f;
constexpr int kPunchVibrato = 10;
constexpr float kPunchElasticity = 1.0f;

CanvasGroup* GroupOf(GameObject* panel) {
  return panel ? panel->GetComponent<CanvasGroup>() : nullptr;
}

}  // namespace

Sequence FadeInOpening(TweenSystem& tweens, const LevelOpening& parts, const OpeningTiming& timing,
                       TweenCallback then) {
  GameObject* panel = parts.startingObj.Get();
  if (!panel && timing.needsPanel) return {};
  if (panel) panel->SetActive(true);
  Sequence sequence = tweens.NewSequence();
  sequence.SetDelay(timing.fadeInDelay);
  if (CanvasGroup* group = GroupOf(parts.startingObj.Get()))
    sequence.Append(tweens.Fade(*group, 1.0f, timing.fadeInDuration));
  else if (timing.missingKeepsTime)
    sequence.AppendInterval(timing.fadeInDuration);
  // Appended whether or not a fade was, so a panel without a canvas group still starts the game's
  // routine: after the delay alone, or after the delay plus fadeInDuration when missing parts keep
  // their time.
  sequence.AppendCallback(std::move(then));
  return sequence;
}

Sequence SlideInOpening(TweenSystem& tweens, const LevelOpening& parts,
                        const OpeningTiming& timing) {
  Sequence sequence = tweens.NewSequence();
  // A duration of 0 returns before the group is looked up, so a skipped step leaves the group's
  // alpha as it was instead of jumping to the target.
  auto fade = [&](const Ref<GameObject>& part, float alpha, float duration) {
    if (duration <= 0.0f) return;
    if (CanvasGroup* group = GroupOf(part.Get()))
      sequence.Append(tweens.Fade(*group, alpha, duration));
    else if (timing.missingKeepsTime)
      sequence.AppendInterval(duration);
  };
  fade(parts.startingObj, 0.0f, timing.fadeOutDuration);
  fade(parts.counterObj, 1.0f, timing.counterFadeDuration);
  RectTransform* left = parts.leftSideBar.Get();
  RectTransform* right = parts.rightSideBar.Get();
  if (left) sequence.Append(tweens.AnchorPosX(*left, 0.0f, timing.slideDuration));
  if (right) {
    // Joined with the left bar's slide; when that bar is missing but keeps its time, the
    // right bar slides in its place.
    if (left || !timing.missingKeepsTime)
      sequence.Join(tweens.AnchorPosX(*right, 0.0f, timing.slideDuration));
    else
      sequence.Append(tweens.AnchorPosX(*right, 0.0f, timing.slideDuration));
  }
  // One bar's slide already fills this time, so the interval is needed only when both are missing.
  if (!left && !right && timing.missingKeepsTime) sequence.AppendInterval(timing.slideDuration);
  sequence.SetEase(timing.ease);
  sequence.OnComplete([panel = parts.startingObj] {
    if (GameObject* object = panel.Get()) object->SetActive(false);
  });
  return sequence;
}

void ShowPanel(TweenSystem& tweens, GameObject* panel, float duration, float delay) {
  if (!panel) return;
  panel->SetActive(true);
  // The delay holds back only the fade: the panel is active at once, at whatever alpha its group
  // already has.
  if (CanvasGroup* group = GroupOf(panel)) tweens.Fade(*group, 1.0f, duration).SetDelay(delay);
}

void Punch(Transform& target, float amount) {
  TweenSystem& tweens = target.world().tweens();
  tweens.Rewind(target);
  tweens.PunchScale(target, glm::vec3(amount), kPunchDuration, kPunchVibrato, kPunchElasticity);
}

}  // namespace pieces
