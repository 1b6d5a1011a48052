#include "game/hexblast/game_manager_blast.h"

#include <algorithm>
#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/level_ui.h"
#include "game/shell/sound_manager.h"
#include "game/shell/stars.h"

namespace pieces {
namespace {

constexpr std::size_t kFullStack = 11;  // 10 pieces stay on the board, 11 blast
constexpr float kShrinkDuration = 0.25f;
constexpr double kShrinkInterval = 0.08;
constexpr float kFlightDuration = 0.5f;
constexpr double kTakeOffWait = 0.05;
constexpr float kBarDuration = 0.25f;

// The opening: the panel fades in after 0.5 s over 1 s, holds 0.5 s, then fades out over
// 1 s, the counter fades in over 0.5 s and the side bars slide in over 0.25 s. A missing
// part keeps its time; without the panel there is no opening.
constexpr OpeningTiming kOpening{.fadeInDelay = 0.5f,
                                 .fadeInDuration = 1.0f,
                                 .hold = 0.5,
                                 .fadeOutDuration = 1.0f,
                                 .counterFadeDuration = 0.5f,
                                 .slideDuration = 0.25f,
                                 .ease = Ease::InOutBack,
                                 .missingKeepsTime = true,
                                 .needsPanel = true};

// Where a UI element sits, in screen pixels: its pivot when it is laid out by a
// RectTransform, else its transform's position.
glm::vec3 UiPosition(const Transform& t) {
  if (const auto* rect = t.gameObject().GetComponent<RectTransform>())
    return glm::vec3(rect->ScreenPivot(), 0.0f);
  return t.Position();
}

std::string Score(int count, int goal) {
  return std::to_string(count) + "/" + std::to_string(goal);
}

}  // namespace

Ref<GameManagerBlast> GameManagerBlast::Instance;

void GameManagerBlast::Awake() {
  Instance = this;
  moveBudget_ = moveCount;
}

void GameManagerBlast::Start() {
  if (Text* text = startCounterText.Get()) text->text = std::to_string(maxCount);
  if (Text* text = currentCountText.Get()) text->text = Score(currentCount, maxCount);
  if (Text* text = moveText.Get()) text->text = std::to_string(moveCount);
  if (Slider* bar = slider.Get()) bar->SetValue(0.0f);
  CreateAnimation();
}

void GameManagerBlast::LateUpdate() {
  std::erase_if(flying_, [](const Ref<GameObject>& icon) { return !icon; });
  for (const Ref<GameObject>& icon : flying_)
    if (auto* rect = icon->GetComponent<RectTransform>())
      rect->SetScreenPosition(glm::vec2(icon->transform().Position()));
}

void GameManagerBlast::CreateAnimation() {
  FadeInOpening(world().tweens(), {startingObj, counterObj, leftSideBar, rightSideBar}, kOpening,
                [self = Ref<GameManagerBlast>(this)] {
                  if (GameManagerBlast* manager = self.Get())
                    manager->world().routines().Start(*manager, manager->DelayAndMoveY());
                });
}

Routine GameManagerBlast::DelayAndMoveY() {
  co_await Wait(kOpening.hold);
  SlideInOpening(world().tweens(), {startingObj, counterObj, leftSideBar, rightSideBar}, kOpening);
}

void GameManagerBlast::UpdateMoves() {
  --moveCount;
  if (Text* text = moveText.Get()) {
    text->text = std::to_string(moveCount);
    CounterPunch(text);
  }
}

void GameManagerBlast::CounterPunch(Text* text) {
  if (text) Punch(text->transform());
}

void GameManagerBlast::StartDestory() {
  world().routines().Start(*this, StartDestoryTile(finalLastTile));
}

void GameManagerBlast::StartDestory(GameObject& cell) {
  world().routines().Start(*this, StartDestoryTile(Ref<GameObject>(&cell)));
}

bool GameManagerBlast::IsBlasting(const GameObject& cell) const {
  return std::any_of(blasting_.begin(), blasting_.end(),
                     [&cell](const Ref<GameObject>& r) { return r.Get() == &cell; });
}

// The blast works on the cell it was started for. A later tap records another cell, and
// the end of another blast clears the record, while this one runs; neither may turn it
// onto a cell it did not check, so it keeps to its own cell and only clears the record
// when the record still names it. A cell already blasting, or off the board (blasted
// already, or emptied by another transfer), blasts no more; the blast ends early if its
// cell goes or leaves the board.
Routine GameManagerBlast::StartDestoryTile(Ref<GameObject> cell) {
  if (!cell || !cell->activeInHierarchy() || IsBlasting(*cell)) co_return;
  {
    const HexaTiles* stack = cell->GetComponent<HexaTiles>();
    if (!stack || stack->tiles.size() < kFullStack) co_return;
  }
  blasting_.push_back(cell);
  auto endBlast = [this, &cell] {
    std::erase_if(blasting_, [&cell](const Ref<GameObject>& r) { return r == cell || !r; });
  };

  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(cell->GetComponent<HexaTiles>()->tiles.size()) - 1;
  for (; i >= 0; --i) {
    const HexaTiles* stack =
        cell && cell->activeInHierarchy() ? cell->GetComponent<HexaTiles>() : nullptr;
    if (!stack) {
      endBlast();
      co_return;
    }
    i = std::min(i, static_cast<std::ptrdiff_t>(stack->tiles.size()) - 1);
    if (i < 0) break;
    if (GameObject* piece = stack->tiles[static_cast<std::size_t>(i)].Get())
      world().tweens().Scale(piece->transform(), glm::vec3(0.0f), kShrinkDuration);
    SoundManager::PlaySound(SoundManager::Sound::ItemPick);
    co_await Wait(kShrinkInterval);
  }
  if (!cell || !cell->activeInHierarchy()) {
    endBlast();
    co_return;
  }
  if (TapManager* taps = TapManager::Instance.Get())
    if (const HexaTile* tile = cell->GetComponent<HexaTile>()) taps->RemoveTile(*tile);
  world().routines().Start(*this, CollectEffect(cell));
  cell->SetActive(false);
  if (finalLastTile == cell) finalLastTile = nullptr;
  endBlast();
  if (ParticleEffect* effect = starEffect.Get()) effect->Play();
}

Routine GameManagerBlast::CollectEffect(Ref<GameObject> _finalLastTile) {
  GameObject* blasted = _finalLastTile.Get();
  if (!blasted) co_return;
  const HexaTile* tile = blasted->GetComponent<HexaTile>();
  const GameObject* iconTemplate = tile ? tile->boltImage.Get() : nullptr;
  const Camera* camera = Camera::Main(world());
  const glm::vec3 screen =
      camera ? camera->WorldToScreenPoint(blasted->transform().Position()) : glm::vec3(0.0f);
  const glm::vec3 target = multiColorPos ? UiPosition(*multiColorPos) : screen;
  TweenSystem& tweens = world().tweens();
  const Ref<GameManagerBlast> self(this);
  // nullptr too when the copy destroyed itself as it woke.
  if (GameObject* icon =
          iconTemplate ? world().Instantiate(*iconTemplate, canvas.Get()) : nullptr) {
    icon->transform().SetPosition(screen);
    icon->transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* rect = icon->GetComponent<RectTransform>())
      rect->SetScreenPosition(glm::vec2(screen));
    const Ref<GameObject> flying(icon);
    flying_.push_back(flying);
    tweens.Move(icon->transform(), target, kFlightDuration)
        .SetEase(Ease::InBack)
        .OnComplete([self, flying, _finalLastTile] {
          if (GameManagerBlast* manager = self.Get()) manager->Arrive(flying, _finalLastTile);
        });
  } else {
    // No icon to fly: the score still arrives when the flight would have.
    tweens.NewSequence().AppendInterval(kFlightDuration).OnComplete([self, _finalLastTile] {
      if (GameManagerBlast* manager = self.Get()) manager->Arrive(nullptr, _finalLastTile);
    });
  }
  co_await Wait(kTakeOffWait);
}

void GameManagerBlast::Arrive(Ref<GameObject> icon, Ref<GameObject> cell) {
  GameObject* blasted = cell.Get();
  if (blasted)
    if (BlastSpawnner* spawner = BlastSpawnner::Instance.Get())
      spawner->SpawnNewSingleTile(*blasted);
  SoundManager::PlaySound(SoundManager::Sound::FoodPurchase);
  const HexaTiles* stack = blasted ? blasted->GetComponent<HexaTiles>() : nullptr;
  IncreaseBar(stack ? static_cast<int>(stack->tiles.size()) : 0);
  if (Transform* target = multiColorPos.Get()) {
    target->SetLocalScale(glm::vec3(1.0f));
    if (Transform* parent = target->Parent()) Punch(*parent, 0.05f);
  }
  if (currentCount >= maxCount) GameWon();
  if (GameObject* flying = icon.Get()) world().Destroy(flying);
}

void GameManagerBlast::IncreaseBar(int amount) {
  currentCount += amount;
  if (Text* text = currentCountText.Get()) {
    text->text = Score(currentCount, maxCount);
    CounterPunch(text);
  }
  // A level without a goal shows a full bar rather than dividing by zero.
  const float progress =
      maxCount > 0 ? static_cast<float>(currentCount) / static_cast<float>(maxCount) : 1.0f;
  if (Slider* bar = slider.Get()) world().tweens().SliderValue(*bar, progress, kBarDuration);
}

void GameManagerBlast::GameWon() {
  // The first win is rated by the moves it took and goes through the level flow, which
  // records it; later arrivals show the panel again and change nothing.
  if (!rated_) {
    rated_ = true;
    if (BoltSortGameManager* flow = BoltSortGameManager::Instance.Get()) {
      flow->RateWin(StarsWithin(moveBudget_ - moveCount, moveBudget_));
      flow->GameWon();
    }
  }
  ShowPanel(world().tweens(), winPanel.Get(), 0.25f);
}

void GameManagerBlast::Reflect(TypeBuilder<GameManagerBlast>& t) {
  t.Field("finalLastTile", &GameManagerBlast::finalLastTile)
      .Field("slider", &GameManagerBlast::slider)
      .Field("currentCountText", &GameManagerBlast::currentCountText)
      .Field("maxCount", &GameManagerBlast::maxCount)
      .Field("currentCount", &GameManagerBlast::currentCount)
      .Field("moveText", &GameManagerBlast::moveText)
      .Field("moveCount", &GameManagerBlast::moveCount)
      .Field("canvas", &GameManagerBlast::canvas)
      .Field("multiColorPos", &GameManagerBlast::multiColorPos)
      .Field("starEffect", &GameManagerBlast::starEffect)
      .Field("tileDestory", &GameManagerBlast::tileDestory)
      .Field("winPanel", &GameManagerBlast::winPanel)
      .Field("startCounterText", &GameManagerBlast::startCounterText)
      .Field("startingObj", &GameManagerBlast::startingObj)
      .Field("counterObj", &GameManagerBlast::counterObj)
      .Field("leftSideBar", &GameManagerBlast::leftSideBar)
      .Field("rightSideBar", &GameManagerBlast::rightSideBar);
}

}  // namespace pieces
