/*
 * Turns taps into hops of nuts and drives the queue of bolts through tween callbacks. Update picks
 * a nut and sends it to the current bolt or to a box; the landing that fills the bolt starts
 * GetNextBolt, whose shrinking ends in OnBoltCleared, which moves the queue and, once the next
 * bolt is in place, calls SetNextNuts to feed it from the boxes. The current bolt changes only at
 * the end of that chain, so taps made meanwhile still meet the full bolt and go to the boxes. The
 * flag callSingle keeps several landings from clearing one bolt twice.
 */
#include "game/boltsort/input_manager_bolt.h"

#include <algorithm>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/sound_manager.h"
#include "game/shell/stars.h"

namespace pieces {

namespace {
constexpr std::size_t kBoltCapacity = 3;
// The sixth nut loses as it is sent, so at most five can wait in the boxes while play goes on.
constexpr std::size_t kBoxCount = 6;
// A win that never held more than this many nuts in the boxes at once rates 3 stars; one and
// a half times as many, 2 (the sixth box loses).
constexpr int kBoxBudget = 2;
constexpr float kJumpPower = 2.0f;
constexpr float kHopTime = 0.5f;
constexpr float kClearTime = 0.25f;
constexpr float kQueueDelay = 0.5f;
// A full turn ends at the angle it began with, so the tweens using it pass
// RotateMode::FastBeyond360; a turn by the shortest way would not move.
const glm::vec3 kTurnAboutY(0.0f, 360.0f, 0.0f);
const glm::vec3 kTurnAboutZ(0.0f, 0.0f, 360.0f);

// The place of a bolt's k-th nut (k from 1), or nullptr with an error line.
Transform* NutPlace(const BoltInfo& bolt, std::size_t k) {
  // Testing k >= 1 first keeps k - 1 from wrapping round, as k is unsigned.
  Transform* place = k >= 1 && k <= bolt.nutPos.size() ? bolt.nutPos[k - 1].Get() : nullptr;
  if (!place)
    Log::Error("The bolt \"" + bolt.gameObject().Path() + "\" has no nut place " +
               std::to_string(k - 1));
  return place;
}

Transform* BoxPlace(const std::vector<Ref<Transform>>& boxes, std::size_t i) {
  Transform* place = i < boxes.size() ? boxes[i].Get() : nullptr;
  if (!place) Log::Error("InputManagerBolt has no box place " + std::to_string(i));
  return place;
}

NutInfo* InfoOf(const Ref<Transform>& nut) {
  Transform* t = nut.Get();
  return t ? t->gameObject().GetComponent<NutInfo>() : nullptr;
}
}  // namespace

// Appends the active children of boltParent in their order, so the order in the scene is the order
// of play. Inactive children and those without a BoltInfo are left out. With no bolts found the
// current bolt is none, and each tapped nut goes to a box.
void InputManagerBolt::Start() {
  mainCamera = Camera::Main(world());
  if (Transform* parent = boltParent.Get())
    for (Transform* child : parent->Children()) {
      GameObject& object = child->gameObject();
      if (!object.activeInHierarchy()) continue;
      if (BoltInfo* bolt = object.GetComponent<BoltInfo>()) comingBolts.push_back(bolt);
    }
  currentBolt = comingBolts.empty() ? Ref<BoltInfo>() : comingBolts.front();
}

void InputManagerBolt::Update() {
  if (isGameOver) return;
  if (!world().input().PointerWentDown()) return;
  const auto hit = world().physics().PickAt(world().input().PointerPosition());
  if (!hit || hit->gameObject->tag != "Selectable") return;
  Transform& nut = hit->transform();
  NutInfo* info = hit->gameObject->GetComponent<NutInfo>();
  if (!info) return;
  // A nut on a bolt keeps its collider; picking it again must not send it a second time.
  if (info->isPlaced) return;

  BoltInfo* bolt = currentBolt.Get();
  // Room is judged by the nuts assigned, not by those landed: with two nuts on the bolt and a
  // third in the air, the size is already 3 and a fourth matching nut goes to a box.
  if (bolt && bolt->boltName == info->nutName && bolt->currentComingNut.size() < kBoltCapacity)
    SendToBolt(nut, *info);
  else
    SendToBox(nut, *info);
}

void InputManagerBolt::SendToBolt(Transform& nut, NutInfo& info) {
  BoltInfo& bolt = *currentBolt;
  // Set at the tap, not at the landing, so a second tap during the hop is turned away in Update.
  info.isPlaced = true;
  bolt.currentComingNut.push_back(&nut);
  TweenSystem& tweens = world().tweens();
  if (Transform* place = NutPlace(bolt, bolt.currentComingNut.size())) {
    // Sharing the place's parent makes the nut follow whatever moves or scales that parent.
    nut.SetParent(place->Parent(), true);
    // The callback runs later, so it holds Refs and tests them again instead of keeping plain
    // pointers.
    Ref<InputManagerBolt> self = this;
    Ref<Transform> landed = &nut;
    tweens.Jump(nut, place->Position(), kJumpPower, 1, kHopTime)
        .SetEase(Ease::OutBack)
        .OnComplete([self, landed] {
          InputManagerBolt* game = self.Get();
          BoltInfo* current = game ? game->currentBolt.Get() : nullptr;
          if (!current) return;
          current->tempList.push_back(landed);
          // tempList grows here on landing, while SetNextNuts adds fed nuts at once. With two fed
          // from the boxes, the landing of one tapped nut makes three and starts the clearing.
          if (current->tempList.size() == kBoltCapacity && !game->callSingle) {
            game->callSingle = true;
            game->GetNextBolt();
          }
        });
  }
  tweens.Rotate(nut, kTurnAboutY, kHopTime, RotateMode::FastBeyond360);
  SoundManager::PlaySound(SoundManager::Sound::ItemPick);
}

void InputManagerBolt::SendToBox(Transform& nut, NutInfo& info) {
  info.isPlaced = true;
  nuts.push_back(&nut);
  const std::size_t count = nuts.size();
  // Recorded at the push because SetNextNuts later shrinks the list; the peak would be lost by the
  // time the win is rated.
  mostInBoxes_ = std::max(mostInBoxes_, count);
  TweenSystem& tweens = world().tweens();
  if (Transform* box = BoxPlace(boxPos, count - 1))
    tweens.Jump(nut, box->Position(), kJumpPower, 1, kHopTime).SetEase(Ease::OutBack);
  tweens.Rotate(nut, kTurnAboutY, kHopTime, RotateMode::FastBeyond360);
  SoundManager::PlaySound(SoundManager::Sound::TicketPurchase);
  // This lasts only because isPlaced is set: NutInfo::Update would otherwise switch the collider
  // on again once nothing covers the nut.
  if (Collider* collider = nut.gameObject().GetComponent<Collider>()) collider->SetEnabled(false);
  // The sixth box ends the game at once, while its nut is still in the air.
  if (count >= kBoxCount) {
    isGameOver = true;
    if (BoltSortGameManager* manager = BoltSortGameManager::Instance.Get())
      manager->GameOverScene();
  }
}

// Does nothing until three nuts are assigned. callSingle is left to the callers, which test and
// set it around this call.
void InputManagerBolt::GetNextBolt() {
  BoltInfo* bolt = currentBolt.Get();
  if (!bolt || bolt->currentComingNut.size() < kBoltCapacity) return;
  Ref<InputManagerBolt> self = this;
  world()
      .tweens()
      .Scale(bolt->transform(), glm::vec3(0.0f), kClearTime)
      .SetEase(Ease::InOutBack)
      .OnComplete([self] {
        if (InputManagerBolt* game = self.Get()) game->OnBoltCleared();
      });
  if (ParticleEffect* effect = blastEffect.Get()) effect->Play();
}

void InputManagerBolt::OnBoltCleared() {
  SoundManager::PlaySound(SoundManager::Sound::FoodPurchase);
  if (comingBolts.empty()) return;
  if (BoltInfo* front = comingBolts.front().Get()) front->gameObject().SetActive(false);

  // The rest of the queue moves up one place, after a pause.
  TweenSystem& tweens = world().tweens();
  // Must run before the front is erased, since each bolt aims at the x of the one ahead. The
  // targets are read now, before these moves begin: bolts at x 0, 2 and 4 send the second to 0 and
  // the third to 2.
  for (std::size_t i = 1; i < comingBolts.size(); ++i) {
    BoltInfo* bolt = comingBolts[i].Get();
    BoltInfo* ahead = comingBolts[i - 1].Get();
    if (!bolt || !ahead) continue;
    tweens.MoveX(bolt->transform(), ahead->transform().Position().x, kClearTime)
        .SetEase(Ease::InOutBack)
        .SetDelay(kQueueDelay);
  }
  comingBolts.erase(comingBolts.begin());

  if (comingBolts.empty()) {
    currentBolt = nullptr;
    if (BoltSortGameManager* manager = BoltSortGameManager::Instance.Get()) {
      manager->RateWin(StarsWithin(static_cast<int>(mostInBoxes_), kBoxBudget));
      manager->GameWon();
    }
    return;
  }
  BoltInfo* next = comingBolts.front().Get();
  if (!next) return;
  Ref<InputManagerBolt> self = this;
  // Without a delay, unlike the moves above, so the new front is ready after kClearTime. Those
  // moves also aim it at the old front's x, which agrees with this one when the front place stands
  // at x 0.
  tweens.MoveX(next->transform(), 0.0f, kClearTime).SetEase(Ease::InOutBack).OnComplete([self] {
    InputManagerBolt* game = self.Get();
    if (!game || game->comingBolts.empty()) return;
    game->currentBolt = game->comingBolts.front();
    game->SetNextNuts();
  });
}

// One pass in box order splits the nuts into those the bolt takes and those that stay. For a red
// bolt and boxes red, blue, red, red, red, the first, third and fourth go to the bolt; the blue
// and the last red stay and close up to boxes 0 and 1.
void InputManagerBolt::SetNextNuts() {
  TweenSystem& tweens = world().tweens();
  BoltInfo* bolt = currentBolt.Get();
  std::vector<Ref<Transform>> staying;
  Ref<InputManagerBolt> self = this;
  for (const Ref<Transform>& ref : nuts) {
    Transform* nut = ref.Get();
    NutInfo* info = InfoOf(ref);
    const bool takes = bolt && nut && info && info->nutName == bolt->boltName &&
                       bolt->currentComingNut.size() < kBoltCapacity;
    if (!takes) {
      // Matching nuts beyond the bolt's third stay for a later bolt of their colour.
      if (nut) staying.push_back(ref);
      continue;
    }
    bolt->currentComingNut.push_back(ref);
    bolt->tempList.push_back(ref);
    if (Transform* place = NutPlace(*bolt, bolt->currentComingNut.size())) {
      nut->SetParent(place->Parent(), true);
      tweens.Jump(*nut, place->Position(), kJumpPower, 1, kHopTime)
          .SetEase(Ease::OutBack)
          .OnComplete([self] {
            InputManagerBolt* game = self.Get();
            BoltInfo* current = game ? game->currentBolt.Get() : nullptr;
            if (!current) return;
            // Each fed nut has this callback; the first landing that finds three assigned starts
            // the clearing, and callSingle stops the others.
            if (current->currentComingNut.size() >= kBoltCapacity && !game->callSingle) {
              game->GetNextBolt();
              game->callSingle = true;
            }
          });
    }
    tweens.Rotate(*nut, kTurnAboutY, kHopTime, RotateMode::FastBeyond360);
    SoundManager::PlaySound(SoundManager::Sound::ItemPick);
  }
  // Replaced only after the loop, which iterates over nuts itself.
  nuts = std::move(staying);

  // Every nut left closes up to its new box, hopping and turning even when it stays put.
  for (std::size_t i = 0; i < nuts.size(); ++i) {
    Transform& nut = *nuts[i];
    if (Transform* box = BoxPlace(boxPos, i))
      tweens.Jump(nut, box->Position(), kJumpPower, 1, kHopTime);
    tweens.Rotate(nut, kTurnAboutZ, kHopTime, RotateMode::FastBeyond360);
  }
  // Still true from the previous bolt's clearing until here; unless it is reset, no landing could
  // clear the new bolt.
  callSingle = false;
}

void InputManagerBolt::Reflect(TypeBuilder<InputManagerBolt>& t) {
  t.Field("boxPos", &InputManagerBolt::boxPos)
      .Field("nuts", &InputManagerBolt::nuts)
      .Field("boltParent", &InputManagerBolt::boltParent)
      .Field("comingBolts", &InputManagerBolt::comingBolts)
      .Field("currentBolt", &InputManagerBolt::currentBolt)
      .Field("blastEffect", &InputManagerBolt::blastEffect)
      .Field("isGameOver", &InputManagerBolt::isGameOver);
}

// Reaches the module list through kModule in boltsort_module.cpp.
void RegisterBoltSortComponents() {
  ComponentRegistry::Register<BoltInfo>("BoltInfo");
  ComponentRegistry::Register<NutInfo>("NutInfo");
  ComponentRegistry::Register<InputManagerBolt>("InputManagerBolt");
}

}  // namespace pieces
