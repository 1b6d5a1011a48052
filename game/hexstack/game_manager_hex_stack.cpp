#include "game/hexstack/game_manager_hex_stack.h"

#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/level_ui.h"
#include "game/shell/sound_manager.h"
#include "game/shell/stars.h"

namespace pieces {

Ref<GameManagerHexStack> GameManagerHexStack::Instance;

namespace {

CanvasGroup* GroupOf(const Ref<GameObject>& panel) {
  GameObject* object = panel.Get();
  return object ? object->GetComponent<CanvasGroup>() : nullptr;
}

void Show(const Ref<Text>& label, const std::string& text) {
  if (Text* t = label.Get()) t->text = text;
}

// The opening: the panel fades in after 0.5 s over 1 s, holds 1 s, then fades out over 1 s,
// the counter fades in over 0.5 s and the side bars slide in over 0.25 s. A missing part is
// left out.
constexpr OpeningTiming kOpening{.fadeInDelay = 0.5f,
                                 .fadeInDuration = 1.0f,
                                 .hold = 1.0,
                                 .fadeOutDuration = 1.0f,
                                 .counterFadeDuration = 0.5f,
                                 .slideDuration = 0.25f,
                                 .ease = Ease::InOutBack};

}  // namespace

void GameManagerHexStack::Awake() {
  Instance = this;
  moveBudget_ = moveCount;
  CreateAnimation();
}

void GameManagerHexStack::Start() {
  Show(moveCountTxt, std::to_string(moveCount));
  Show(counterText, std::to_string(currentUnlockCount) + "/" + std::to_string(maxUnlockCount));
  Show(startCounterText, std::to_string(maxUnlockCount));
}

void GameManagerHexStack::CreateAnimation() {
  Log::Info("here");
  FadeInOpening(world().tweens(), {startingObj, counterObj, leftSideBar, rightSideBar}, kOpening,
                [self = Ref<GameManagerHexStack>(this)] {
                  if (GameManagerHexStack* manager = self.Get())
                    manager->world().routines().Start(*manager, manager->DelayAndMoveY());
                });
}

Routine GameManagerHexStack::DelayAndMoveY() {
  co_await Wait(kOpening.hold);
  SlideInOpening(world().tweens(), {startingObj, counterObj, leftSideBar, rightSideBar}, kOpening);
}

void GameManagerHexStack::CountMove() {
  --moveCount;
  Show(moveCountTxt, std::to_string(moveCount));
}

void GameManagerHexStack::StartCount(int amount) {
  if (currentUnlockCount >= maxUnlockCount) return;
  currentUnlockCount += amount;
  Show(counterText, std::to_string(currentUnlockCount) + "/" + std::to_string(maxUnlockCount));
  if (Text* label = counterText.Get()) Punch(label->transform());
}

void GameManagerHexStack::UnlockItemShow() {
  if (currentUnlockCount < maxUnlockCount) return;
  // A second clear that ends after the win finds the level finished: the reveal plays once.
  if (isGameisFinished) return;
  isGameisFinished = true;
  TweenSystem& tweens = world().tweens();
  // A line being drawn when the level ends is put away, not left over the reveal.
  if (MatchingManager* matching = MatchingManager::Instance.Get()) matching->ClearLine();
  // A stack's running tweens (the punch of a touch or of a refill) end first: one that
  // outlasted the shrink would bring the stack back to its size before the punch.
  const GridGenerator* grid = GridGenerator::Instance.Get();
  if (grid)
    for (const Ref<GameObject>& stack : grid->allTiles)
      if (GameObject* s = stack.Get()) tweens.Rewind(s->transform());
  // Pieces still in the air land first, on the stacks at their full size again, and shrink
  // away with them.
  if (MatchingManager* matching = MatchingManager::Instance.Get()) matching->LandFlyingPieces();
  if (grid)
    for (const Ref<GameObject>& stack : grid->allTiles)
      if (GameObject* s = stack.Get()) tweens.Scale(s->transform(), glm::vec3(0.0f), 0.2f);
  if (CanvasGroup* group = GroupOf(counterObj)) tweens.Fade(*group, 0.0f, 0.25f);
  if (RectTransform* left = leftSideBar.Get()) tweens.AnchorPosX(*left, -500.0f, 0.25f);
  if (RectTransform* right = rightSideBar.Get()) tweens.AnchorPosX(*right, 500.0f, 0.25f);
  if (GameObject* image = unlockImage.Get()) image->SetActive(false);
  if (GameObject* object = unlockObject.Get()) object->SetActive(true);
  if (GameObject* camera = lastCamera.Get()) camera->SetActive(true);
  if (ParticleEffect* effect = poofEffect.Get()) effect->Play();
  SoundManager::PlaySound(SoundManager::Sound::FoodPurchase);
  const Ref<GameManagerHexStack> self = this;
  tweens.NewSequence().AppendInterval(3.0f).AppendCallback([self] {
    if (GameManagerHexStack* manager = self.Get()) manager->LevelCompleted();
  });
}

void GameManagerHexStack::LevelCompleted() {
  // The win is rated once, by the moves it took, and goes through the level flow, which
  // records it.
  if (!rated_) {
    rated_ = true;
    if (BoltSortGameManager* flow = BoltSortGameManager::Instance.Get()) {
      flow->RateWin(StarsWithin(moveBudget_ - moveCount, moveBudget_));
      flow->GameWon();
    }
  }
  ShowPanel(world().tweens(), gameCompletedCanvas.Get(), 0.5f);
}

void GameManagerHexStack::Reflect(TypeBuilder<GameManagerHexStack>& t) {
  t.Field("lastStackPos", &GameManagerHexStack::lastStackPos)
      .Field("stackPos", &GameManagerHexStack::stackPos)
      .Field("tiles", &GameManagerHexStack::tiles)
      .Field("counterText", &GameManagerHexStack::counterText)
      .Field("startCounterText", &GameManagerHexStack::startCounterText)
      .Field("maxUnlockCount", &GameManagerHexStack::maxUnlockCount)
      .Field("currentUnlockCount", &GameManagerHexStack::currentUnlockCount)
      .Field("unlockObject", &GameManagerHexStack::unlockObject)
      .Field("unlockImage", &GameManagerHexStack::unlockImage)
      .Field("lastCamera", &GameManagerHexStack::lastCamera)
      .Field("poofEffect", &GameManagerHexStack::poofEffect)
      .Field("isGameisFinished", &GameManagerHexStack::isGameisFinished)
      .Field("moveCount", &GameManagerHexStack::moveCount)
      .Field("moveCountTxt", &GameManagerHexStack::moveCountTxt)
      .Field("startingObj", &GameManagerHexStack::startingObj)
      .Field("counterObj", &GameManagerHexStack::counterObj)
      .Field("leftSideBar", &GameManagerHexStack::leftSideBar)
      .Field("rightSideBar", &GameManagerHexStack::rightSideBar)
      .Field("gameCompletedCanvas", &GameManagerHexStack::gameCompletedCanvas)
      .Operation("LevelCompleted", &GameManagerHexStack::LevelCompleted);
}

}  // namespace pieces
