#include "game/shelfsort/shelf_sort.h"

#include <algorithm>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"

namespace pieces {

namespace {

// The most pieces a shelf takes in a transfer.
constexpr std::size_t kShelfCapacity = 4;

bool SameKind(const Origami* a, const Origami* b) {
  return a && b && a->objName == b->objName;
}

const Origami* FirstPiece(const Shelfs& shelf) {
  return shelf.origamis.empty() ? nullptr : shelf.origamis.front().Get();
}

constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// The place of shelf that piece stands on: the one a transfer sent it to or, for a piece
// still where the level put it, the place nearest to it along the shelf (Z is left out,
// since lifted pieces stand at Z -1).
std::size_t PlaceOf(const Shelfs& shelf, const Origami& piece) {
  if (const Transform* sent = piece.place.Get())
    for (std::size_t k = 0; k < shelf.stackPos.size(); ++k)
      if (shelf.stackPos[k].Get() == sent) return k;
  const glm::vec2 at(piece.transform().Position());
  std::size_t nearest = kNoPlace;
  float best = 0.0f;
  for (std::size_t k = 0; k < shelf.stackPos.size(); ++k) {
    const Transform* slot = shelf.stackPos[k].Get();
    if (!slot) continue;
    const glm::vec2 d = glm::vec2(slot->Position()) - at;
    const float distance = glm::dot(d, d);
    if (nearest == kNoPlace || distance < best) {
      nearest = k;
      best = distance;
    }
  }
  return nearest;
}

// The first place of the shelf that none of its pieces stands on, or kNoPlace. Pieces
// leave a shelf from anywhere in its row and the others stay put, so the places taken
// need not be the first ones.
std::size_t FirstFreePlace(const Shelfs& shelf) {
  std::vector<bool> taken(shelf.stackPos.size(), false);
  for (const Ref<Origami>& entry : shelf.origamis) {
    if (const Origami* piece = entry.Get()) {
      const std::size_t k = PlaceOf(shelf, *piece);
      if (k != kNoPlace) taken[k] = true;
    }
  }
  for (std::size_t k = 0; k < shelf.stackPos.size(); ++k)
    if (!taken[k] && shelf.stackPos[k]) return k;
  return kNoPlace;
}

// Room for one more piece: below four, and a free place for it. A shelf with fewer places
// than four is full when its places are.
bool HasRoom(const Shelfs& shelf) {
  return shelf.origamis.size() < kShelfCapacity && FirstFreePlace(shelf) != kNoPlace;
}

bool Holds(const Shelfs& shelf, const Origami& piece) {
  return std::find(shelf.origamis.begin(), shelf.origamis.end(), &piece) != shelf.origamis.end();
}

}  // namespace

void Origami::Reflect(TypeBuilder<Origami>& t) {
  t.Field("objName", &Origami::objName);
}

void Shelfs::Reflect(TypeBuilder<Shelfs>& t) {
  t.Field("stackPos", &Shelfs::stackPos)
      .Field("stackParent", &Shelfs::stackParent)
      .Field("origamis", &Shelfs::origamis);
}

void SelectManager::Reflect(TypeBuilder<SelectManager>& t) {
  t.Field("currentOrigamis", &SelectManager::currentOrigamis)
      .Field("selectedObject", &SelectManager::selectedObject)
      .Field("lastSelectedObject", &SelectManager::lastSelectedObject);
}

void SelectManager::Start() {
  mainCamera = Camera::Main(world());
}

void SelectManager::Update() {
  Input& input = world().input();
  if (input.PointerWentDown()) {
    if (const auto hit = world().physics().PickAt(input.PointerPosition())) {
      if (!selectedObject && hit->gameObject->tag == "Selectable") selectedObject = hit->gameObject;
      if (!currentOrigamis.empty() && hit->gameObject->tag == "Ground") PutBack();
    }
  }
  if (input.PointerWentUp()) {
    if (selectedObject) SelectSameObjects(selectedObject.Get());
    lastSelectedObject = selectedObject;
    selectedObject = nullptr;
  }
}

void SelectManager::Lift(Origami& piece) {
  world().tweens().MoveZ(piece.transform(), -1.0f, 0.1f);
}

void SelectManager::PutBack() {
  const Ref<SelectManager> self = this;
  for (const Ref<Origami>& entry : currentOrigamis) {
    Origami* piece = entry.Get();
    if (!piece) continue;
    world().tweens().MoveZ(piece->transform(), 0.0f, 0.1f).OnComplete([self] {
      if (SelectManager* manager = self.Get()) {
        manager->currentOrigamis.clear();
        manager->lastSelectedObject = nullptr;
      }
    });
  }
}

Shelfs* SelectManager::ShelfHolding(const Origami& piece, Shelfs* hint) const {
  if (hint && Holds(*hint, piece)) return hint;
  std::vector<Shelfs*> shelves;
  gameObject().scene().FindObjectsOfType(shelves);
  for (Shelfs* shelf : shelves)
    if (Holds(*shelf, piece)) return shelf;
  return nullptr;
}

GameObject* SelectManager::PreviousShelf() const {
  if (GameObject* last = lastSelectedObject.Get()) return last;
  if (currentOrigamis.empty() || !currentOrigamis.front()) return nullptr;
  Shelfs* holder = ShelfHolding(*currentOrigamis.front(), nullptr);
  return holder ? &holder->gameObject() : nullptr;
}

void SelectManager::SelectSameObjects(GameObject* _selectedObj) {
  Shelfs* tapped = _selectedObj ? _selectedObj->GetComponent<Shelfs>() : nullptr;
  if (!tapped) {
    if (_selectedObj)
      Log::Warning("SelectManager: \"" + _selectedObj->Path() +
                   "\" is selectable but has no Shelfs component");
    return;
  }
  const GameObject* previous = PreviousShelf();
  const Origami* selectionFirst = currentOrigamis.empty() ? nullptr : currentOrigamis.front().Get();
  const bool holdsPieces = !tapped->origamis.empty();

  // A shelf of another kind: the lifted pieces go back down.
  if (previous && holdsPieces && !currentOrigamis.empty() &&
      !SameKind(selectionFirst, FirstPiece(*tapped))) {
    PutBack();
    return;
  }
  // Another shelf that begins with the same kind takes them.
  if (!currentOrigamis.empty() && holdsPieces && SameKind(selectionFirst, FirstPiece(*tapped)) &&
      _selectedObj != previous) {
    MoveOrigamisToEmptyShelf(tapped);
    return;
  }
  // Lift the leading run of same-kind pieces.
  if (holdsPieces) {
    const Origami* first = FirstPiece(*tapped);
    for (std::size_t i = 0; i < tapped->origamis.size(); ++i) {
      Origami* piece = tapped->origamis[i].Get();
      if (!SameKind(piece, first)) break;
      if (std::find(currentOrigamis.begin(), currentOrigamis.end(), piece) == currentOrigamis.end())
        currentOrigamis.push_back(piece);
      for (const Ref<Origami>& entry : currentOrigamis)
        if (Origami* lifted = entry.Get()) Lift(*lifted);
    }
  }
  // The same shelf again: put back (after the lifts above, so they end down).
  if (_selectedObj == previous) PutBack();
  // An empty shelf takes them.
  if (tapped->origamis.empty()) MoveOrigamisToEmptyShelf(tapped);
}

void SelectManager::MoveOrigamisToEmptyShelf(Shelfs* emptyShelf) {
  GameObject* previous = PreviousShelf();
  Shelfs* source = previous ? previous->GetComponent<Shelfs>() : nullptr;
  bool moved = false;
  for (std::size_t i = 0; i < currentOrigamis.size(); ++i) {
    if (!HasRoom(*emptyShelf)) {
      PutBack();
      break;
    }
    Origami* piece = currentOrigamis[i].Get();
    if (!piece) continue;
    Shelfs* holder = ShelfHolding(*piece, source);
    if (holder == emptyShelf) {
      // Already on this shelf: it only goes back down.
      world().tweens().MoveZ(piece->transform(), 0.0f, 0.1f);
      continue;
    }
    Log::Info("kitna");
    moved = true;
    // The first free place, not the one of the new count: that one can still be taken by
    // a piece that stayed when others left, and the two would stand inside each other.
    Transform* place = emptyShelf->stackPos[FirstFreePlace(*emptyShelf)].Get();
    emptyShelf->origamis.push_back(piece);
    if (holder) {
      auto& from = holder->origamis;
      from.erase(std::find(from.begin(), from.end(), piece));
    }
    piece->place = place;
    world().tweens().Move(piece->transform(), place->Position(), 0.1f);
    if (Transform* parent = emptyShelf->stackParent.Get())
      piece->transform().SetParent(parent, true);
  }
  if (moved) ++transfers_;
  world().routines().Start(*this, DisableLastObject());
  currentOrigamis.clear();
  Log::Info("yahankhatam");
}

Routine SelectManager::DisableLastObject() {
  co_await Wait(0.1);
  if (lastSelectedObject) lastSelectedObject = nullptr;
}

}  // namespace pieces
