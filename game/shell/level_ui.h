// The level managers' UI motions, written once: the opening of a level, showing a panel,
// and the punch of a label whose number changed. Each game calls them with its own timings.
//
// The opening has two halves. The first (FadeInOpening) shows the starting panel: it is
// activated and, after a delay, its canvas group fades in; then a callback runs, which
// starts the game's own routine. That routine waits and plays the second half
// (SlideInOpening): one sequence that fades the starting panel out, then fades the counter
// panel in, then slides both side bars to anchored X 0 together, with one ease over the
// whole sequence; when it completes the starting panel is deactivated. A game whose
// opening is only the slide calls the second half alone.
#pragma once

#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace pieces {

class RectTransform;

// The UI parts of the opening, as the managers' fields name them.
struct LevelOpening {
  Ref<GameObject> startingObj;  // the starting panel, with a canvas group
  Ref<GameObject> counterObj;   // the counter panel, with a canvas group
  Ref<RectTransform> leftSideBar;
  Ref<RectTransform> rightSideBar;
};

// How one game plays its opening. A duration of 0 leaves that step out of the game's
// opening.
struct OpeningTiming {
  float fadeInDelay = 0.0f;  // the first half's sequence delay
  float fadeInDuration = 0.0f;
  double hold = 0.0;  // the wait of the game's routine between the halves
  float fadeOutDuration = 0.0f;
  float counterFadeDuration = 0.0f;
  float slideDuration = 0.25f;
  Ease ease = Ease::InOutBack;  // of the second half's sequence as a whole
  // A part that is missing (no object, no canvas group, no side bar) keeps its time in
  // the sequence, so the rest plays when it would have; otherwise it is left out and the
  // rest plays sooner.
  bool missingKeepsTime = false;
  // Without its starting panel the opening does not play at all (no sequence, no callback).
  bool needsPanel = false;
};

// The first half of the opening; then runs when the panel has faded in. Returns its
// sequence (none when the opening does not play).
Sequence FadeInOpening(TweenSystem& tweens, const LevelOpening& parts, const OpeningTiming& timing,
                       TweenCallback then);
// The second half of the opening; returns its sequence.
Sequence SlideInOpening(TweenSystem& tweens, const LevelOpening& parts,
                        const OpeningTiming& timing);

// Activates panel and fades its canvas group (if it has one) to alpha 1 over duration,
// after delay. Nothing for no panel.
void ShowPanel(TweenSystem& tweens, GameObject* panel, float duration, float delay = 0.0f);

// The punch of a label (or any object) whose number changed: its running tweens are rewound
// first, so punches in a row never grow it, then its scale punches by amount over 0.3 s.
void Punch(Transform& target, float amount = 0.1f);

}  // namespace pieces
