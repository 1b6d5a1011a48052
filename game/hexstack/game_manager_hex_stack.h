// One level of the hex stack connect game around the board: the opening sequence, the moves
// and progress counters, the collection slots that full stacks empty into, and the win with
// its unlock reveal and completion panel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Text;
class ParticleEffect;
class RectTransform;

class GameManagerHexStack final : public Component {
 public:
  static Ref<GameManagerHexStack> Instance;

  Ref<Transform> lastStackPos;
  std::vector<Ref<Transform>> stackPos;  // the collection slots
  std::vector<Ref<GameObject>> tiles;    // pieces sent to the collection slots
  Ref<Text> counterText;                 // progress: current "/" maximum
  Ref<Text> startCounterText;            // the goal, on the opening panel
  std::int32_t maxUnlockCount = 0;
  std::int32_t currentUnlockCount = 0;
  Ref<GameObject> unlockObject;
  Ref<GameObject> unlockImage;
  Ref<GameObject> lastCamera;
  Ref<ParticleEffect> poofEffect;
  bool isGameisFinished = false;
  std::int32_t moveCount = 0;
  Ref<Text> moveCountTxt;
  Ref<GameObject> startingObj;  // the opening panel, with a canvas group
  Ref<GameObject> counterObj;   // the counter panel, with a canvas group
  Ref<RectTransform> leftSideBar;
  Ref<RectTransform> rightSideBar;
  Ref<GameObject> gameCompletedCanvas;  // the completion panel, with a canvas group

  void Awake() override;
  void Start() override;

  void CreateAnimation();
  void StartCount(int amount);
  void CountMove();
  void UnlockItemShow();
  void LevelCompleted();

  static void Reflect(TypeBuilder<GameManagerHexStack>& t);

 private:
  Routine DelayAndMoveY();
  // The moves counter the level began with: the budget its win is rated by.
  std::int32_t moveBudget_ = 0;
  bool rated_ = false;
};

}  // namespace pieces
