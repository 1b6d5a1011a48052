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
#include "game/shell/sound_manager.h"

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

}  // namespace

void GameManagerHexStack::Awake() {
  Instance = this;
  CreateAnimation();
}

void GameManagerHexStack::Start() {
  Show(moveCountTxt, std::to_string(moveCount));
  Show(counterText, std::to_string(currentUnlockCount) + "/" + std::to_string(maxUnlockCount));
  Show(startCounterText, std::to_string(maxUnlockCount));
}

void GameManagerHexStack::CreateAnimation() {
  Log::Info("here");
  if (GameObject* panel = startingObj.Get()) panel->SetActive(true);
  TweenSystem& tweens = world().tweens();
  Sequence opening = tweens.NewSequence();
  if (CanvasGroup* group = GroupOf(startingObj)) opening.Append(tweens.Fade(*group, 1.0f, 1.0f));
  const Ref<GameManagerHexStack> self = this;
  opening.AppendCallback([self] {
    if (GameManagerHexStack* manager = self.Get())
      manager->world().routines().Start(*manager, manager->DelayAndMoveY());
  });
  opening.SetDelay(0.5f);
}

Routine GameManagerHexStack::DelayAndMoveY() {
  co_await Wait(1.0);
  TweenSystem& tweens = world().tweens();
  Sequence slide = tweens.NewSequence();
  if (CanvasGroup* group = GroupOf(startingObj)) slide.Append(tweens.Fade(*group, 0.0f, 1.0f));
  if (CanvasGroup* group = GroupOf(counterObj)) slide.Append(tweens.Fade(*group, 1.0f, 0.5f));
  if (RectTransform* left = leftSideBar.Get()) slide.Append(tweens.AnchorPosX(*left, 0.0f, 0.25f));
  if (RectTransform* right = rightSideBar.Get()) slide.Join(tweens.AnchorPosX(*right, 0.0f, 0.25f));
  slide.SetEase(Ease::InOutBack);
  const Ref<GameObject> panel = startingObj;
  slide.OnComplete([panel] {
    if (GameObject* p = panel.Get()) p->SetActive(false);
  });
}

void GameManagerHexStack::CountMove() {
  --moveCount;
  Show(moveCountTxt, std::to_string(moveCount));
}

void GameManagerHexStack::StartCount(int amount) {
  if (currentUnlockCount >= maxUnlockCount) return;
  currentUnlockCount += amount;
  Show(counterText, std::to_string(currentUnlockCount) + "/" + std::to_string(maxUnlockCount));
  if (Text* label = counterText.Get()) {
    world().tweens().Rewind(label->transform());
    world().tweens().PunchScale(label->transform(), glm::vec3(0.1f), 0.3f, 10, 1.0f);
  }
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
  if (GameObject* panel = gameCompletedCanvas.Get()) panel->SetActive(true);
  if (CanvasGroup* group = GroupOf(gameCompletedCanvas)) world().tweens().Fade(*group, 1.0f, 0.5f);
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
