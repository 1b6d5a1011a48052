// One level of the hex blast game: the opening sequence, the moves counter, the blast of a
// full stack (its pieces shrink away, the cell leaves the board, its icon flies to the
// progress bar and the score rises on arrival) and the win panel once the goal is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;
class ParticleEffect;
class RectTransform;
class Slider;
class Text;

class GameManagerBlast final : public Component {
 public:
  static Ref<GameManagerBlast> Instance;

  // The cell of the latest tap; the blast check works on it.
  Ref<GameObject> finalLastTile;
  Ref<Slider> slider;
  Ref<Text> currentCountText;
  std::int32_t maxCount = 0;
  std::int32_t currentCount = 0;
  Ref<Text> moveText;
  std::int32_t moveCount = 0;
  // The UI canvas under which flying icons are created.
  Ref<Transform> canvas;
  // The target of the flying icons; its parent pulses on every arrival.
  Ref<Transform> multiColorPos;
  Ref<ParticleEffect> starEffect;
  // Places waiting for a new cell.
  std::vector<Ref<Transform>> tileDestory;
  Ref<GameObject> winPanel;
  Ref<Text> startCounterText;
  Ref<GameObject> startingObj;
  Ref<GameObject> counterObj;
  Ref<RectTransform> leftSideBar;
  Ref<RectTransform> rightSideBar;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  void UpdateMoves();
  // Starts the blast check of finalLastTile.
  void StartDestory();
  // Starts the blast check of cell, the receiver of a transfer that has just ended.
  void StartDestory(GameObject& cell);
  void IncreaseBar(int amount);
  void GameWon();
  void CreateAnimation();

  // Whether cell's pieces are shrinking away in a blast that has not ended.
  bool IsBlasting(const GameObject& cell) const;

  static void Reflect(TypeBuilder<GameManagerBlast>& t);

 private:
  Routine DelayAndMoveY();
  Routine StartDestoryTile(Ref<GameObject> cell);
  Routine CollectEffect(Ref<GameObject> _finalLastTile);
  void Arrive(Ref<GameObject> icon, Ref<GameObject> cell);
  void CounterPunch(Text* text);

  std::vector<Ref<GameObject>> blasting_;
  // The moves counter the level began with: the budget its win is rated by.
  std::int32_t moveBudget_ = 0;
  bool rated_ = false;
  // Icons in flight: their RectTransforms follow their transforms (screen pixels).
  std::vector<Ref<GameObject>> flying_;
};

}  // namespace pieces
