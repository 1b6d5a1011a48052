#include "game/hexstack/matching_manager.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/shell/level_ui.h"
#include "game/shell/sound_manager.h"

namespace pieces {

Ref<MatchingManager> MatchingManager::Instance;

namespace {

constexpr float kPieceInterval = 0.1f;
constexpr float kJumpDuration = 0.5f;
constexpr float kJumpPower = 2.5f;
constexpr float kShrinkDuration = 0.25f;

constexpr glm::vec3 kTurnEnd(0.0f, 0.0f, -360.0f);  // a piece's turn as it jumps
// A landed piece nearer its slot than this is on it already.
constexpr float kSettleTolerance = 1e-5f;

// Sends a piece to target: one arc of the jump with a full turn about Z at the same time.
Sequence JumpPiece(World& world, Transform& piece, const glm::vec3& target) {
  TweenSystem& tweens = world.tweens();
  return tweens.NewSequence()
      .Append(tweens.Jump(piece, target, kJumpPower, 1, kJumpDuration))
      .Join(tweens.Rotate(piece, kTurnEnd, kJumpDuration, RotateMode::FastBeyond360));
}

bool GameFinished() {
  const GameManagerHexStack* manager = GameManagerHexStack::Instance.Get();
  return manager && manager->isGameisFinished;
}

// The position for index of a list of slots (see SlotPosition), each slot's position given
// by positionOf.
template <class PositionOf>
glm::vec3 SlotAt(const std::vector<Ref<Transform>>& slots, std::size_t index,
                 const glm::vec3& fallback, PositionOf positionOf) {
  const auto at = [&](std::size_t i, glm::vec3& out) {
    const Transform* slot = slots[i].Get();
    if (!slot) return false;
    out = positionOf(*slot);
    return true;
  };
  glm::vec3 p;
  if (index < slots.size() && at(index, p)) return p;
  if (slots.empty()) return fallback;
  glm::vec3 last;
  if (!at(slots.size() - 1, last)) return fallback;
  glm::vec3 before;
  if (slots.size() < 2 || !at(slots.size() - 2, before) || index < slots.size()) return last;
  return last + (last - before) * static_cast<float>(index - (slots.size() - 1));
}

// Where the piece at index of stack comes to rest: its slot with the stack at full size
// (see FullSizePosition), since the stack may be growing in or punching as the piece sets off.
glm::vec3 FullSizeSlotPosition(const HexaTiles& stack, std::size_t index) {
  return SlotAt(stack.stackPos, index, stack.transform().Position(),
                [&](const Transform& t) { return FullSizePosition(stack.transform(), t); });
}

// Once the level is won its stacks shrink away, to nothing, and no world position can be
// kept or jumped to under them: a piece poured on then goes onto its slot at once, in the
// stack's own frame, and shrinks away with the stack.
void PlaceOnSlot(HexaTiles& stack, std::size_t index, Transform& piece) {
  const Transform& frame = stack.transform();
  const glm::vec3 local = SlotAt(stack.stackPos, index, glm::vec3(0.0f), [&](const Transform& t) {
    glm::vec3 p(0.0f);
    PositionInStack(frame, t, p);
    return p;
  });
  piece.SetParent(&stack.transform(), false);
  piece.SetLocalPosition(local);
  piece.SetLocalEulerAngles(kTurnEnd);
}

}  // namespace

glm::vec3 SlotPosition(const std::vector<Ref<Transform>>& slots, std::size_t index,
                       const glm::vec3& fallback) {
  return SlotAt(slots, index, fallback, [](const Transform& t) { return t.Position(); });
}

glm::vec3 CollectionSlotPosition(const std::vector<Ref<Transform>>& slots, std::size_t index,
                                 const glm::vec3& fallback) {
  if (index < slots.size() || slots.size() < 2) return SlotPosition(slots, index, fallback);
  const std::size_t layer = index / slots.size();
  const glm::vec3 slot = SlotPosition(slots, index % slots.size(), fallback);
  return slot + glm::vec3(0.0f, kCollectionLayer * static_cast<float>(layer), 0.0f);
}

void MatchingManager::Awake() {
  Instance = this;
  if (LineRenderer* line = lineRenderer.Get()) line->gameObject().SetActive(false);
}

void MatchingManager::Update() {
  if (isStackingGoingon || GameFinished()) return;
  const Input& input = world().input();
  if (input.PointerHeld()) {
    if (startMove) return;
    HandleMouseDown();
  }
  if (input.PointerWentUp()) HandleMouseUp();
}

bool MatchingManager::InLine(const GameObject* object) const {
  return std::any_of(connectedObjects.begin(), connectedObjects.end(),
                     [&](const Ref<GameObject>& r) { return r.Get() == object; });
}

void MatchingManager::HandleMouseDown() {
  const std::optional<RaycastHit> hit = world().physics().PickAt(
      world().input().PointerPosition(), static_cast<std::uint32_t>(objectLayer));
  if (hit) {
    GameObject* touched = hit->gameObject;
    const std::size_t count = connectedObjects.size();
    if (InLine(touched) && count >= 2) {
      // Only the stack before the last undoes a step.
      if (&hit->transform().gameObject() == connectedObjects[count - 2].Get()) {
        if (GameObject* last = connectedObjects.back().Get())
          world().tweens().MoveY(last->transform(), 0.0f, 0.2f);
        connectedObjects.pop_back();
      }
    } else {
      // A stack with no coloured renderer has no colour to join a line by.
      Color color;
      const bool coloured = TryGetObjectColor(*touched, color);
      const bool joinable =
          coloured && (count == 0 || (ColorsMatch(color, currentColor) && !InLine(touched)));
      if (joinable) {
        if (count == 0) currentColor = color;
        if (count == 0 || IsObjectInRange(*touched)) connectedObjects.push_back(touched);
        // Feedback comes whether or not the stack joined, so a stack out of range answers
        // every frame the pointer rests on it.
        Punch(touched->transform());
        if (LineRenderer* line = lineRenderer.Get()) line->gameObject().SetActive(true);
        SoundManager::PlaySound(SoundManager::Sound::ItemPlace);
      }
    }
  }
  UpdateLineRenderer();
}

void MatchingManager::HandleMouseUp() {
  ResetLineRenderer();
  if (LineRenderer* line = lineRenderer.Get()) line->gameObject().SetActive(false);
  if (connectedObjects.size() >= 2) {
    if (GameManagerHexStack* manager = GameManagerHexStack::Instance.Get()) manager->CountMove();
    world().routines().Start(*this, StartStacking());
  } else {
    connectedObjects.clear();
  }
}

void MatchingManager::ClearLine() {
  if (isStackingGoingon) return;
  ResetLineRenderer();
  if (LineRenderer* line = lineRenderer.Get()) line->gameObject().SetActive(false);
  connectedObjects.clear();
}

bool MatchingManager::IsObjectInRange(const GameObject& object) const {
  const GameObject* last = connectedObjects.empty() ? nullptr : connectedObjects.back().Get();
  if (!last) return false;
  return glm::distance(object.transform().Position(), last->transform().Position()) <
         maxConnectionDistance;
}

void MatchingManager::UpdateLineRenderer() {
  LineRenderer* line = lineRenderer.Get();
  if (!line) return;
  line->SetPositionCount(static_cast<int>(connectedObjects.size()));
  for (std::size_t i = 0; i < connectedObjects.size(); ++i)
    if (const GameObject* stack = connectedObjects[i].Get())
      line->SetPosition(static_cast<int>(i), stack->transform().Position());
}

void MatchingManager::ResetLineRenderer() {
  if (LineRenderer* line = lineRenderer.Get()) line->SetPositionCount(0);
}

void MatchingManager::RotateNuts() {
  for (const Ref<GameObject>& stack : connectedObjects)
    if (GameObject* s = stack.Get()) world().tweens().MoveZ(s->transform(), -0.25f, 0.2f);
}

void MatchingManager::ResetRotation() {
  for (const Ref<GameObject>& stack : connectedObjects)
    if (GameObject* s = stack.Get()) world().tweens().MoveZ(s->transform(), 0.0f, 0.2f);
}

void MatchingManager::StartStackingTiles() {
  // One merge at a time: a second one would pour the same stacks twice.
  if (isStackingGoingon) return;
  world().routines().Start(*this, StartStacking());
}

Routine MatchingManager::StartStacking() {
  isStackingGoingon = true;
  const std::vector<Ref<GameObject>> line = connectedObjects;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    GameObject* from = line[i].Get();
    GameObject* to = line[i + 1].Get();
    HexaTiles* current = from ? from->GetComponent<HexaTiles>() : nullptr;
    HexaTiles* next = to ? to->GetComponent<HexaTiles>() : nullptr;
    if (!current || !next) {
      Log::Error("HexaTiles component not found on connected objects: " +
                 (from ? from->name : std::string("(none)")) + " or " +
                 (to ? to->name : std::string("(none)")));
    } else {
      // Stacks leave the board by deactivation, but a component may still be removed
      // while the routine waits, so both are looked up again after every wait.
      const Ref<HexaTiles> currentRef = current;
      const Ref<HexaTiles> nextRef = next;
      for (std::size_t j = current->tiles.size(); j-- > 0;) {
        HexaTiles* c = currentRef.Get();
        HexaTiles* n = nextRef.Get();
        if (!c || !n || j >= c->tiles.size()) break;
        const Ref<GameObject> piece = c->tiles[j];
        n->tiles.push_back(piece);
        if (GameObject* p = piece.Get()) {
          const std::size_t index = n->tiles.size() - 1;
          if (GameFinished()) {
            PlaceOnSlot(*n, index, p->transform());
          } else {
            p->transform().SetParent(&n->transform(), true);
            Fly(p->transform(), FullSizeSlotPosition(*n, index))
                .OnComplete([self = Ref<MatchingManager>(this), stack = nextRef, piece, index] {
                  if (MatchingManager* manager = self.Get())
                    manager->SettleOnSlot(stack, piece, index);
                });
          }
        }
        SoundManager::PlaySound(SoundManager::Sound::TicketPurchase);
        co_await Wait(kPieceInterval);
      }
      const GameObject* lastStack = line.back().Get();
      fullyCreated = lastStack ? lastStack->GetComponent<HexaTiles>() : nullptr;
      if (HexaTiles* c = currentRef.Get()) c->tiles.clear();
      if (GameObject* f = line[i].Get()) {
        f->SetActive(false);
        if (GridGenerator* grid = GridGenerator::Instance.Get()) grid->RemoveFromAllTiles(f);
      }
    }
    spawnNewPos.push_back(line[i]);
  }
  isStackingGoingon = false;
  connectedObjects.clear();
  world().routines().Start(*this, StartJumpOnLast(fullyCreated));
  SpawnNewObjects();
}

void MatchingManager::SpawnNewObjects() {
  for (const Ref<GameObject>& emptied : spawnNewPos)
    if (const GameObject* e = emptied.Get()) SpawnStackAt(e->transform().Position());
  spawnNewPos.clear();
}

void MatchingManager::SpawnNewObjectsInLast() {
  if (const HexaTiles* full = fullyCreated.Get()) SpawnNewObjectsInLast(*full);
}

void MatchingManager::SpawnNewObjectsInLast(const HexaTiles& full) {
  if (GameFinished()) return;
  SpawnStackAt(full.transform().Position());
}

void MatchingManager::SpawnStackAt(const glm::vec3& position) {
  GridGenerator* grid = GridGenerator::Instance.Get();
  if (!grid) {
    Log::Error("MatchingManager: there is no GridGenerator, so no new stack is made");
    return;
  }
  if (grid->tilePrefabs.empty()) {
    Log::Error("MatchingManager: tilePrefabs is empty, so no new stack is made");
    return;
  }
  const int k = world().random().Range(0, static_cast<int>(grid->tilePrefabs.size()));
  const GameObject* stackTemplate = grid->tilePrefabs[static_cast<std::size_t>(k)].Get();
  if (!stackTemplate) {
    Log::Error("MatchingManager: tilePrefabs[" + std::to_string(k) +
               "] is not set, so no new stack is made");
    return;
  }
  GameObject* stack = world().Instantiate(*stackTemplate, grid->tileParent.Get());
  if (!stack) return;  // the copy destroyed itself as it woke
  stack->transform().SetPosition(position);
  stack->transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  Punch(stack->transform());
  grid->allTiles.push_back(stack);
}

Sequence MatchingManager::Fly(Transform& piece, const glm::vec3& target) {
  std::erase_if(flights_, [](const Flight& f) { return !f.jump.IsActive(); });
  const Sequence jump = JumpPiece(world(), piece, target);
  flights_.push_back({jump, &piece, target});
  return jump;
}

void MatchingManager::LandFlyingPieces() {
  for (Flight& flight : flights_) {
    if (!flight.jump.IsActive()) continue;
    flight.jump.Kill();
    if (Transform* piece = flight.piece.Get()) {
      piece->SetPosition(flight.target);
      piece->SetEulerAngles(kTurnEnd);
    }
  }
  flights_.clear();
}

void MatchingManager::SettleOnSlot(const Ref<HexaTiles>& stack, const Ref<GameObject>& piece,
                                   std::size_t index) const {
  const HexaTiles* s = stack.Get();
  GameObject* p = piece.Get();
  // Only a piece still on that slot of that stack: one poured on along the line, or jumping
  // to the collection, is on another way.
  if (!s || !p || index >= s->tiles.size() || s->tiles[index] != p || IsCollecting(s)) return;
  Transform& t = p->transform();
  if (t.Parent() != &s->transform()) return;
  const glm::vec3 slot = SlotPosition(s->stackPos, index, s->transform().Position());
  if (glm::distance(t.Position(), slot) > kSettleTolerance) t.SetPosition(slot);
}

bool MatchingManager::IsCollecting(const HexaTiles* stack) const {
  return stack && std::any_of(collecting_.begin(), collecting_.end(),
                              [&](const Ref<HexaTiles>& r) { return r.Get() == stack; });
}

void MatchingManager::BeginCollecting(HexaTiles& stack) {
  collecting_.push_back(&stack);
  // The stack stays on the board until its clear ends, and its replacement stands at the
  // same place meanwhile: with its colliders off, the pointer reaches the replacement and no
  // line can pour onto the stack or take its departing pieces.
  std::vector<Collider*> colliders;
  stack.gameObject().GetComponents<Collider>(colliders);
  for (Collider* c : colliders) c->SetEnabled(false);
}

void MatchingManager::EndCollecting(const HexaTiles& stack) {
  collecting_.erase(std::remove_if(collecting_.begin(), collecting_.end(),
                                   [&](const Ref<HexaTiles>& r) { return !r || r == &stack; }),
                    collecting_.end());
}

Routine MatchingManager::StartJumpOnLast(Ref<HexaTiles> full) {
  HexaTiles* stack = full.Get();
  if (!stack || stack->tiles.size() <= kFullStackPieces || IsCollecting(stack)) co_return;
  BeginCollecting(*stack);
  const std::vector<Ref<GameObject>> pieces = stack->tiles;
  for (std::size_t i = pieces.size(); i-- > 0;) {
    if (GameManagerHexStack* manager = GameManagerHexStack::Instance.Get()) {
      manager->tiles.push_back(pieces[i]);
      // A full stack whose pieces set off once the level is won shrinks away with them.
      if (GameObject* p = GameFinished() ? nullptr : pieces[i].Get()) {
        const glm::vec3 fallback = manager->transform().Position();
        Fly(p->transform(),
            CollectionSlotPosition(manager->stackPos, manager->tiles.size() - 1, fallback));
      }
    }
    SoundManager::PlaySound(SoundManager::Sound::TicketPurchase);
    co_await Wait(kPieceInterval);
  }
  world().routines().Start(*this, StartDestroy(full, pieces));
  if (const HexaTiles* s = full.Get()) SpawnNewObjectsInLast(*s);
}

void MatchingManager::StartDestoryLast() {
  HexaTiles* stack = fullyCreated.Get();
  // A stack whose pieces are already being collected is left to its running clear.
  if (!stack || stack->tiles.size() <= kFullStackPieces || IsCollecting(stack)) return;
  BeginCollecting(*stack);
  world().routines().Start(*this, StartDestroy(fullyCreated, stack->tiles));
}

Routine MatchingManager::StartDestroy(Ref<HexaTiles> full, std::vector<Ref<GameObject>> pieces) {
  if (!full || pieces.size() <= kFullStackPieces) {
    if (const HexaTiles* s = full.Get()) EndCollecting(*s);
    co_return;
  }
  for (const Ref<GameObject>& piece : pieces) {
    if (GameObject* p = piece.Get())
      world().tweens().Scale(p->transform(), glm::vec3(0.0f), kShrinkDuration);
    if (GameManagerHexStack* manager = GameManagerHexStack::Instance.Get()) manager->StartCount(1);
    SoundManager::PlaySound(SoundManager::Sound::ItemPick);
    co_await Wait(kPieceInterval);
  }
  HexaTiles* stack = full.Get();
  if (stack) {
    stack->gameObject().SetActive(false);
    if (GridGenerator* grid = GridGenerator::Instance.Get())
      grid->RemoveFromAllTiles(&stack->gameObject());
  }
  // A later merge may have named another stack meanwhile; that one is not this clear's.
  if (fullyCreated == full) fullyCreated = nullptr;
  GameManagerHexStack* manager = GameManagerHexStack::Instance.Get();
  if (manager) {
    manager->UnlockItemShow();
    // The collection empties once no other full stack is being collected. The pieces of one
    // still collected keep their entries, and so the collection slots they went to: taking
    // this clear's pieces out from below them would leave them off the slots of their
    // entries, and send the next full stack's pieces onto theirs.
    const bool othersCollected =
        std::any_of(collecting_.begin(), collecting_.end(),
                    [&](const Ref<HexaTiles>& r) { return r && r != full; });
    if (!othersCollected) manager->tiles.clear();
  }
  if (stack) EndCollecting(*stack);
}

void MatchingManager::Reflect(TypeBuilder<MatchingManager>& t) {
  t.Field("currentColor", &MatchingManager::currentColor)
      .Field("objectLayer", &MatchingManager::objectLayer)
      .Field("lineRenderer", &MatchingManager::lineRenderer)
      .Field("maxConnectionDistance", &MatchingManager::maxConnectionDistance)
      .Field("connectedObjects", &MatchingManager::connectedObjects)
      .Field("startMove", &MatchingManager::startMove)
      .Field("fullyCreated", &MatchingManager::fullyCreated)
      .Field("spawnNewPos", &MatchingManager::spawnNewPos)
      .Field("isStackingGoingon", &MatchingManager::isStackingGoingon)
      .Operation("RotateNuts", &MatchingManager::RotateNuts)
      .Operation("StartStackingTiles", &MatchingManager::StartStackingTiles)
      .Operation("StartDestoryLast", &MatchingManager::StartDestoryLast)
      .Operation("SpawnNewObjects", &MatchingManager::SpawnNewObjects)
      .Operation("SpawnNewObjectsInLast", &MatchingManager::SpawnNewObjectsInLast);
}

}  // namespace pieces
