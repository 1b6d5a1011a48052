#include "game/tilestack/input_manager.h"

#include <string>
#include <vector>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"

namespace pieces {

namespace {

using StackPositions = StackManager::StackPositions;

// The slot the next tile would take exists and is set. Level data may hold positions with
// no slots, or more tiles than slots; such a position has no room and is never indexed
// past its slots.
bool HasFreeSlot(const StackPositions& position) {
  const std::size_t next = position.tiles.size();
  return next < position.stackPos.size() && position.stackPos[next];
}

// A position counts as occupied when it is marked so or, against the level data's rules,
// already holds tiles: a new tile then has to match its top tile like on any other stack.
bool CountsAsOccupied(const StackPositions& position) {
  return position.isOccupied || !position.tiles.empty();
}

// Ends the tile's running tweens, so that a new placement or its shrink starts from rest.
// A jump stops where the tile is, and its landing punch never comes: left running, that
// punch would rewind the new jump and leave the tile hanging between slots. The turn and a
// punch go back to their start, the orientation and size the tile rests at once it has
// landed (the landing rewinds an unfinished turn, and a punch ends where it began): left
// running, a punch would bring a shrinking tile back to full size.
void EndTileTweens(TweenSystem& tweens, Transform& tile) {
  const glm::vec3 at = tile.Position();
  tweens.Rewind(tile);
  tile.SetPosition(at);
}

bool ListedOnAnyPosition(const StackManager& manager, const Tiles* tile) {
  for (const StackPositions& position : manager.stackPositions)
    for (const Ref<Tiles>& entry : position.tiles)
      if (entry.Get() == tile) return true;
  return false;
}

// Under another tile on a stack. Only the top tile of a stack can be taken off it: the
// tiles under it keep their slots, none is left hanging over an emptied slot, and a stack
// stays one kind from its bottom up.
bool Covered(const StackManager& manager, const Tiles* tile) {
  for (const StackPositions& position : manager.stackPositions)
    for (std::size_t k = 0; k + 1 < position.tiles.size(); ++k)
      if (position.tiles[k].Get() == tile) return true;
  return false;
}

struct TakenOff {
  std::size_t position;
  bool wasOccupied;
};

// Places a picked tile anew with one of the placement searches. A tile on top of a stack
// first leaves it (a stack left empty is free again), so that every tile is listed once, on
// the stack it stands on; when the search places it nowhere, it goes back as it was. A
// covered tile stays where it is.
template <class Search>
void PlaceAnew(StackManager& manager, Tiles& tile, Search search) {
  if (Covered(manager, &tile)) return;
  std::vector<TakenOff> taken;
  for (std::size_t i = 0; i < manager.stackPositions.size(); ++i) {
    StackPositions& position = manager.stackPositions[i];
    if (position.tiles.empty() || position.tiles.back().Get() != &tile) continue;
    taken.push_back({i, position.isOccupied});
    position.tiles.pop_back();
    if (position.tiles.empty()) position.isOccupied = false;
  }
  search();
  if (ListedOnAnyPosition(manager, &tile)) return;
  for (const TakenOff& t : taken) {
    StackPositions& position = manager.stackPositions[t.position];
    position.tiles.push_back(&tile);
    position.isOccupied = t.wasOccupied;
  }
}

void WarnNoRoom(std::size_t index) {
  Log::Warning("InputManager: stack position " + std::to_string(index) +
               " has no slot place free and is passed over");
}

}  // namespace

void InputManager::Start() {
  mainCamera = Camera::Main(world());
  stackManager = StackManager::Instance;
}

void InputManager::Update() {
  Input& input = world().input();
  if (input.PointerWentDown()) {
    const auto hit = world().physics().PickAt(input.PointerPosition());
    if (hit && !selectedObject && hit->gameObject->tag == "Selectable") {
      selectedObject = hit->gameObject;
      heldCollider_ = hit->collider;
      hit->collider->SetEnabled(false);
    }
  }
  if (input.PointerWentUp() && selectedObject) {
    StartCheckNew(selectedObject.Get());
    if (Collider* collider = heldCollider_.Get()) collider->SetEnabled(true);
    selectedObject = nullptr;
    heldCollider_ = nullptr;
  }
}

StackManager* InputManager::Stacks() {
  if (StackManager* manager = stackManager.Get()) return manager;
  return StackManager::Instance.Get();
}

bool InputManager::IsSameKind(const StackPositions& position, const Tiles& tile) const {
  if (position.tiles.empty()) return false;
  const Tiles* top = position.tiles.back().Get();
  return top && top->tileName == tile.tileName;
}

void InputManager::StartCheckNew(GameObject* _selectedObj) {
  StackManager* manager = Stacks();
  if (!_selectedObj || !manager) return;
  if (!_selectedObj->GetComponent<Tiles>()) {
    Log::Warning("InputManager: \"" + _selectedObj->Path() +
                 "\" has no Tiles component and cannot be placed");
    return;
  }
  PlaceAnew(*manager, *_selectedObj->GetComponent<Tiles>(), [&] {
    for (std::size_t i = 0; i < manager->stackPositions.size(); ++i) {
      const StackPositions& position = manager->stackPositions[i];
      if (CountsAsOccupied(position)) {
        Log::Info("aaya");
        const std::size_t before = position.tiles.size();
        CheckOccupiedStackPosition(_selectedObj, static_cast<int>(i));
        if (manager->stackPositions[i].tiles.size() != before) return;
        continue;
      }
      if (!HasFreeSlot(position)) {
        WarnNoRoom(i);
        continue;
      }
      PlaceObjectOnStack(_selectedObj, static_cast<int>(i));
      return;
    }
  });
}

void InputManager::CheckOccupiedStackPosition(GameObject* _selectedObj, int index) {
  StackManager* manager = Stacks();
  const Tiles* tile = _selectedObj ? _selectedObj->GetComponent<Tiles>() : nullptr;
  if (!manager || !tile) return;
  const StackPositions& position = manager->stackPositions[static_cast<std::size_t>(index)];
  if (IsSameKind(position, *tile) && HasFreeSlot(position)) PlaceObjectOnStack(_selectedObj, index);
}

void InputManager::PlaceObjectOnStack(GameObject* _selectedObj, int index) {
  Log::Info("KitniBaar");
  if (!_selectedObj || !AppendAndJump(*_selectedObj, index)) return;
  Stacks()->stackPositions[static_cast<std::size_t>(index)].isOccupied = true;
}

bool InputManager::AppendAndJump(GameObject& tile, int index) {
  StackManager* manager = Stacks();
  Tiles* kind = tile.GetComponent<Tiles>();
  if (!manager || !kind) return false;
  StackPositions& position = manager->stackPositions[static_cast<std::size_t>(index)];
  if (!HasFreeSlot(position)) return false;
  position.tiles.push_back(kind);
  ++placements_;
  const glm::vec3 slot = position.stackPos[position.tiles.size() - 1]->Position();
  StartPlacementTweens(tile, slot, index);
  return true;
}

void InputManager::StartPlacementTweens(GameObject& tile, const glm::vec3& slot, int index) {
  TweenSystem& tweens = world().tweens();
  Transform& t = tile.transform();
  EndTileTweens(tweens, t);
  const Ref<InputManager> self = this;
  const Ref<Tiles> kind = tile.GetComponent<Tiles>();
  tweens.Jump(t, slot, 4.0f, 1, 0.35f).OnComplete([self, kind, index] {
    InputManager* manager = self.Get();
    Tiles* landed = kind.Get();
    StackManager* stacks = manager ? manager->Stacks() : nullptr;
    if (!landed || !stacks || static_cast<std::size_t>(index) >= stacks->stackPositions.size())
      return;
    // A stack cleared while this tile was in the air has started shrinking it; the punch
    // rewinds the tile's running tweens and would bring it back to full size.
    const auto& onStack = stacks->stackPositions[static_cast<std::size_t>(index)].tiles;
    bool listed = false;
    for (const Ref<Tiles>& entry : onStack) listed = listed || entry == landed;
    if (!listed) return;
    TweenSystem& system = manager->world().tweens();
    system.Rewind(landed->transform());
    system.PunchScale(landed->transform(), glm::vec3(0.2f), 0.3f, 10, 1.0f);
  });
  tweens.Rotate(t, glm::vec3(360.0f, 0.0f, 0.0f), 0.4f, RotateMode::FastBeyond360);
}

void InputManager::PerformPlacementActions(GameObject* _selectedObj, int index) {
  StackManager* manager = Stacks();
  if (!_selectedObj || !manager) return;
  const StackPositions& position = manager->stackPositions[static_cast<std::size_t>(index)];
  // The slot of the position's top tile: the caller has already put the tile on the list.
  const std::size_t slot = position.tiles.empty() ? 0 : position.tiles.size() - 1;
  if (slot >= position.stackPos.size() || !position.stackPos[slot]) return;
  StartPlacementTweens(*_selectedObj, position.stackPos[slot]->Position(), index);
}

void InputManager::StartCheck(GameObject* _selectedObj) {
  StackManager* manager = Stacks();
  Tiles* tile = _selectedObj ? _selectedObj->GetComponent<Tiles>() : nullptr;
  if (!manager || !tile) return;
  PlaceAnew(*manager, *tile, [&] {
    for (std::size_t i = 0; i < manager->stackPositions.size(); ++i) {
      StackPositions& position = manager->stackPositions[i];
      if (CountsAsOccupied(position)) {
        if (!IsSameKind(position, *tile)) continue;
        // A matching stack without room ends the search here.
        AppendAndJump(*_selectedObj, static_cast<int>(i));
        return;
      }
      if (!HasFreeSlot(position)) continue;
      if (AppendAndJump(*_selectedObj, static_cast<int>(i))) position.isOccupied = true;
      return;
    }
  });
}

void InputManager::StartCheckk(GameObject* _selectedObj) {
  StackManager* manager = Stacks();
  Tiles* tile = _selectedObj ? _selectedObj->GetComponent<Tiles>() : nullptr;
  if (!manager || !tile) return;
  PlaceAnew(*manager, *tile, [&] {
    for (std::size_t i = 0; i < manager->stackPositions.size(); ++i) {
      Log::Info("Here");
      const StackPositions& position = manager->stackPositions[i];
      const bool takes = HasFreeSlot(position);
      if (CountsAsOccupied(position)) {
        Log::Info("Here1");
        if (!position.tiles.empty()) {
          const Tiles* top = position.tiles.back().Get();
          Log::Info(top ? top->gameObject().name : std::string("null"));
          if (!IsSameKind(position, *tile) || !takes) continue;
        } else if (!takes) {
          continue;
        }
      } else if (!takes) {
        continue;
      }
      PlaceObjectOnStack(_selectedObj, static_cast<int>(i));
      return;
    }
  });
}

void InputManager::DestroyStack() {
  world().routines().Start(*this, StartDestory());
}

Routine InputManager::StartDestory() {
  for (std::size_t i = 0;; ++i) {
    StackManager* manager = Stacks();
    if (!manager || i >= manager->stackPositions.size()) co_return;
    StackPositions& position = manager->stackPositions[i];
    if (position.tiles.size() < 3) continue;
    const std::vector<Ref<Tiles>> cleared = position.tiles;
    position.tiles.clear();
    position.isOccupied = false;
    for (const Ref<Tiles>& tile : cleared)
      if (tile) LeavePlay(tile->gameObject());
    for (auto it = cleared.rbegin(); it != cleared.rend(); ++it) {
      // The pointer can no longer pick a cleared tile; one that a direct call of a placement
      // puts on a stack while it waits for its turn belongs to that stack and keeps its
      // size. The rhythm of the clearing stays the same.
      Tiles* tile = it->Get();
      StackManager* stacks = Stacks();
      if (tile && !(stacks && ListedOnAnyPosition(*stacks, tile))) {
        EndTileTweens(world().tweens(), tile->transform());
        world().tweens().Scale(tile->transform(), glm::vec3(0.0f), 0.1f);
      }
      co_await Wait(0.16);
    }
    Log::Info("startDestroy");
  }
}

void InputManager::LeavePlay(GameObject& tile) {
  leftPlay_.push_back(&tile);
  std::vector<Collider*> colliders;
  tile.GetComponents(colliders);
  for (Collider* collider : colliders) collider->SetEnabled(false);
  if (selectedObject.Get() != &tile) return;
  selectedObject = nullptr;
  heldCollider_ = nullptr;
}

bool InputManager::CanPlaceAnew(const Tiles& tile) const {
  const StackManager* manager =
      stackManager.Get() ? stackManager.Get() : StackManager::Instance.Get();
  if (!manager || Covered(*manager, &tile)) return false;
  // The position the tile stands on as its top tile, if any: the search sees it without it.
  std::size_t own = manager->stackPositions.size();
  for (std::size_t i = 0; i < manager->stackPositions.size(); ++i) {
    const auto& tiles = manager->stackPositions[i].tiles;
    if (!tiles.empty() && tiles.back().Get() == &tile) own = i;
  }
  for (std::size_t i = 0; i < manager->stackPositions.size(); ++i) {
    StackPositions position = manager->stackPositions[i];
    if (i == own) {
      position.tiles.pop_back();
      if (position.tiles.empty()) position.isOccupied = false;
    }
    // The same tests, in the same order, as the search of StartCheckNew.
    const bool takes = CountsAsOccupied(position)
                           ? IsSameKind(position, tile) && HasFreeSlot(position)
                           : HasFreeSlot(position);
    if (takes) return i != own;
  }
  return false;
}

bool InputManager::HasBeenCleared(const Tiles& tile) const {
  const GameObject* object = &tile.gameObject();
  bool left = false;
  for (const Ref<GameObject>& entry : leftPlay_) left = left || entry.Get() == object;
  const StackManager* manager =
      stackManager.Get() ? stackManager.Get() : StackManager::Instance.Get();
  return left && !(manager && ListedOnAnyPosition(*manager, &tile));
}

void InputManager::Reflect(TypeBuilder<InputManager>& t) {
  t.Field("mainCamera", &InputManager::mainCamera)
      .Field("selectedObject", &InputManager::selectedObject)
      .Field("stackManager", &InputManager::stackManager);
  t.Operation("DestroyStack", &InputManager::DestroyStack);
}

}  // namespace pieces
