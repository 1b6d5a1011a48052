#include "game/hexblast/hexa_tile.h"

#include <algorithm>
#include <memory>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/input/input.h"
#include "engine/physics/colliders.h"
#include "engine/tween/tween.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/group_growth.h"
#include "game/hexblast/tap_manager.h"
#include "game/shell/sound_manager.h"

namespace pieces {
namespace {

constexpr double kScanDelay = 0.1;
constexpr double kGrowthDelay = 0.5;
constexpr double kNewCheckInterval = 0.2;
constexpr double kPieceInterval = 0.1;
constexpr float kJumpPower = 2.5f;
constexpr float kJumpDuration = 0.5f;
// A landed piece nearer its slot than this is on it already.
constexpr float kSettleTolerance = 1e-5f;

// The kind of a piece; a piece without a kind matches nothing.
const Tiles* KindOf(const GameObject* piece) {
  return piece ? piece->GetComponent<Tiles>() : nullptr;
}

bool SameKind(const GameObject* a, const GameObject* b) {
  const Tiles* ka = KindOf(a);
  const Tiles* kb = KindOf(b);
  return ka && kb && ka->tileName == kb->tileName;
}

GameObject* TopPiece(const HexaTiles* stack) {
  if (!stack || stack->tiles.empty()) return nullptr;
  return stack->tiles.back().Get();
}

bool Contains(const std::vector<Ref<GameObject>>& list, const GameObject* object) {
  return std::any_of(list.begin(), list.end(),
                     [object](const Ref<GameObject>& r) { return r.Get() == object; });
}

// The neighbour queries of scans run thousands of times a frame; one buffer serves them.
std::vector<Collider*>& ScanBuffer() {
  static std::vector<Collider*> buffer;
  return buffer;
}

// Slot index of stack, each slot's position given by positionOf.
template <class PositionOf>
glm::vec3 SlotAt(const HexaTiles& stack, std::size_t index, PositionOf positionOf) {
  const std::size_t n = stack.stackPos.size();
  auto slot = [&](std::size_t i) -> glm::vec3 {
    const Transform* t = stack.stackPos[i].Get();
    return t ? positionOf(*t) : stack.transform().Position();
  };
  if (index < n) return slot(index);
  if (n == 0) return stack.transform().Position();
  if (n == 1) return slot(0);
  const glm::vec3 step = slot(n - 1) - slot(n - 2);
  return slot(n - 1) + step * static_cast<float>(index - (n - 1));
}

// Where the piece at index of stack comes to rest: its slot with the stack at full size
// (see FullSizePosition), since a new cell punches in as pieces may set off to it.
glm::vec3 FullSizeSlotPosition(const HexaTiles& stack, std::size_t index) {
  return SlotAt(stack, index,
                [&](const Transform& t) { return FullSizePosition(stack.transform(), t); });
}

// A piece that has landed on slot index of stack is set on where the slot stands now, if
// it is still that slot's piece: a stack punched while the piece came down carries it on
// with its own pieces, and it rests on its slot when the punch is over.
void SettleOnSlot(const Ref<HexaTiles>& stack, const Ref<GameObject>& piece, std::size_t index) {
  const HexaTiles* s = stack.Get();
  GameObject* p = piece.Get();
  if (!s || !p || index >= s->tiles.size() || s->tiles[index] != p) return;
  const glm::vec3 slot = SlotPosition(*s, index);
  Transform& t = p->transform();
  if (glm::distance(t.Position(), slot) > kSettleTolerance) t.SetPosition(slot);
}

}  // namespace

glm::vec3 SlotPosition(const HexaTiles& stack, std::size_t index) {
  return SlotAt(stack, index, [](const Transform& t) { return t.Position(); });
}

void HexaTile::Awake() {
  world().routines().Start(*this, StartAdding());
}

void HexaTile::Start() {
  currentTile = gameObject().GetComponent<HexaTiles>();
  if (const GameObject* top = TopPiece(currentTile.Get())) TryGetObjectColor(*top, currentColor);
}

void HexaTile::Update() {
  const Input& input = world().input();
  if (input.KeyWentDown(Key::Space)) StartScan();
  if (input.KeyWentDown(Key::S)) world().routines().Start(*this, StartStackNewCheck());
}

Routine HexaTile::StartAdding() {
  co_await Wait(kScanDelay);
  StartScan();
}

void HexaTile::StartScan() {
  neighboringObj.clear();
  std::vector<Collider*>& found = ScanBuffer();
  world().physics().OverlapSphere(transform().Position(), sphereRadius,
                                  static_cast<std::uint32_t>(layerMask), found);
  for (Collider* collider : found) {
    GameObject& object = collider->gameObject();
    if (&object == &gameObject()) continue;
    const HexaTile* other = object.GetComponent<HexaTile>();
    if (!other || !ColorsMatch(other->currentColor, currentColor)) continue;
    if (Contains(neighboringObj, &object)) continue;
    neighboringObj.emplace_back(&object);
  }
  // The routine's own id, known once Start returns: the growth step shares its queries
  // with the growth steps that run right before it (see group_growth.h).
  auto id = std::make_shared<RoutineId>();
  *id = world().routines().Start(*this, StartAddingOther(id));
}

Routine HexaTile::StartAddingOther(std::shared_ptr<const RoutineId> self) {
  co_await Wait(kGrowthDelay);
  growthStep_ = *self;
  AddNeighboringObjects();
  growthStep_ = {};
}

void HexaTile::AddNeighboringObjects() {
  GrowColourGroup(*this, growthStep_);
}

void HexaTile::ConnectOthers() {
  for (std::size_t round = 0;; ++round) {
    const TapManager* taps = TapManager::Instance.Get();
    if (!taps || round >= taps->allTiles.size()) break;
    std::vector<const GameObject*> listed;
    listed.reserve(neighboringObj.size());
    for (const Ref<GameObject>& r : neighboringObj) listed.push_back(r.Get());
    const std::vector<Ref<GameObject>> members = neighboringObj;
    for (const Ref<GameObject>& member : members) {
      const GameObject* memberObject = member.Get();
      const HexaTile* memberCell = memberObject ? memberObject->GetComponent<HexaTile>() : nullptr;
      if (!memberCell || !ColorsMatch(memberCell->currentColor, currentColor)) continue;
      const std::vector<Ref<GameObject>> theirs = memberCell->neighboringObj;
      for (const Ref<GameObject>& r : theirs) {
        GameObject* object = r.Get();
        if (!object || object == &gameObject()) continue;
        if (std::find(listed.begin(), listed.end(), object) != listed.end()) continue;
        neighboringObj.emplace_back(object);
        listed.push_back(object);
      }
    }
  }
}

void HexaTile::ChangeColorAgain() {
  if (const GameObject* top = TopPiece(currentTile.Get())) TryGetObjectColor(*top, currentColor);
}

Routine HexaTile::StartStackNewCheck() {
  for (std::size_t i = 0; i < neighboringObj.size(); ++i) {
    newGameDestoryList.push_back(neighboringObj[i]);
    co_await Wait(kNewCheckInterval);
  }
}

void HexaTile::StartBlast() {
  if (neighboringObj.empty()) return;
  // A cell whose pieces are shrinking away takes no more pieces.
  if (const GameManagerBlast* manager = GameManagerBlast::Instance.Get())
    if (manager->IsBlasting(gameObject())) return;
  world().routines().Start(*this, StartStacking());
}

Routine HexaTile::StartStacking() {
  // Counted while the routine lives, also when it is ended early with its cell.
  struct Receiving {
    Ref<HexaTile> cell;
    explicit Receiving(HexaTile& c) : cell(&c) { ++c.receiving_; }
    Receiving(const Receiving&) = delete;
    Receiving& operator=(const Receiving&) = delete;
    ~Receiving() {
      if (HexaTile* c = cell.Get()) --c->receiving_;
    }
  } receiving(*this);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < neighboringObj.size(); ++i) {
    const Ref<GameObject> giver = neighboringObj[i];
    // A giver that has left the board since the group was built (emptied by another
    // transfer, or blasted), or whose pieces are shrinking away in a blast, gives nothing
    // and is not queued for a new cell a second time.
    if (!giver || !giver->activeInHierarchy()) continue;
    if (const GameManagerBlast* manager = GameManagerBlast::Instance.Get())
      if (manager->IsBlasting(*giver)) continue;
    const Ref<HexaTiles> giverStack = giver->GetComponent<HexaTiles>();
    const Ref<HexaTile> giverCell = giver->GetComponent<HexaTile>();
    if (giverStack) {
      // At most as many pieces as the giver holds now, each taken off its top. Another
      // transfer may take pieces off this giver or put pieces onto it during a wait: taking
      // the top keeps every piece below on the slot of its index, where a piece taken out of
      // the middle would leave those above it hovering over their old slots.
      for (std::size_t left = giverStack->tiles.size(); left > 0; --left) {
        if (!giverStack || giverStack->tiles.empty()) break;
        // A giver that began to blast during the wait gives no more of its shrinking pieces.
        if (const GameManagerBlast* manager = GameManagerBlast::Instance.Get())
          if (giver && manager->IsBlasting(*giver)) break;
        HexaTiles* own = currentTile.Get();
        const Ref<GameObject> piece = giverStack->tiles.back();
        if (!own || !SameKind(piece.Get(), TopPiece(own))) break;
        own->tiles.push_back(piece);
        const std::size_t index = own->tiles.size() - 1;
        const glm::vec3 target = FullSizeSlotPosition(*own, index);
        Transform& pieceTransform = piece->transform();
        Transform* parent = tileParent ? tileParent.Get() : &transform();
        pieceTransform.SetParent(parent, true);
        TweenSystem& tweens = world().tweens();
        tweens.NewSequence()
            .Append(tweens.Jump(pieceTransform, target, kJumpPower, 1, kJumpDuration))
            .Join(tweens.Rotate(pieceTransform, glm::vec3(0.0f, 0.0f, -360.0f), kJumpDuration,
                                RotateMode::FastBeyond360))
            .OnComplete(
                [stack = Ref<HexaTiles>(own), piece, index] { SettleOnSlot(stack, piece, index); });
        giverStack->tiles.pop_back();
        SoundManager::PlaySound(SoundManager::Sound::TicketPurchase);
        ++moved;
        co_await Wait(kPieceInterval);
      }
    }
    if (!giver) continue;
    // Another transfer over the same giver (a second tap on this cell, or a tap on another
    // cell of its group) may have emptied it during a wait and taken it off the board; its
    // place is then queued already, and queueing it again would put two cells there.
    if (giverStack && giverStack->tiles.empty() && giver->activeSelf()) {
      giver->SetActive(false);
      if (GameManagerBlast* manager = GameManagerBlast::Instance.Get())
        manager->tileDestory.emplace_back(&giver->transform());
      if (TapManager* taps = TapManager::Instance.Get(); taps && giverCell)
        taps->RemoveTile(*giverCell);
    }
    if (giverCell && giver->activeInHierarchy()) giverCell->ChangeColorAgain();
    if (giverCell) giverCell->neighboringObj.clear();
  }
  // The check is of this transfer's receiver: a tap on another cell while this transfer ran
  // has recorded that cell meanwhile, and checking the record would leave this cell on the
  // board over full. A transfer that moved nothing cannot have filled its cell.
  if (moved > 0)
    if (GameManagerBlast* manager = GameManagerBlast::Instance.Get())
      manager->StartDestory(gameObject());
  neighboringObj.clear();
  if (BlastSpawnner* spawner = BlastSpawnner::Instance.Get()) spawner->SpawnNewTile();
  if (TapManager* taps = TapManager::Instance.Get()) taps->ScanAgain();
}

void HexaTile::Reflect(TypeBuilder<HexaTile>& t) {
  t.Field("sphereRadius", &HexaTile::sphereRadius)
      .Field("layerMask", &HexaTile::layerMask)
      .Field("neighboringObj", &HexaTile::neighboringObj)
      .Field("currentColor", &HexaTile::currentColor)
      .Field("currentTile", &HexaTile::currentTile)
      .Field("tileParent", &HexaTile::tileParent)
      .Field("selectionEffect", &HexaTile::selectionEffect)
      .Field("boltImage", &HexaTile::boltImage)
      .Field("newGameDestoryList", &HexaTile::newGameDestoryList);
}

}  // namespace pieces
