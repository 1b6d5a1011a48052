// The shelf sort game: a tap on a shelf lifts the run of same-kind pieces at its head; a
// tap on another shelf that is empty or begins with the same kind moves them there, at
// most four to a shelf. Anything else puts them back down.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;

// One piece; its kind decides which shelves it may join.
class Origami final : public Component {
 public:
  std::string objName;
  // The shelf place a transfer last sent the piece to; none while the piece stands where
  // the level put it. Not scene data.
  Ref<Transform> place;
  static void Reflect(TypeBuilder<Origami>& t);
};

// One shelf and the pieces on it; the first piece's kind decides matches.
class Shelfs final : public Component {
 public:
  // The places of the shelf's pieces. An arriving piece takes the first place that none of
  // the shelf's pieces stands on; the pieces that stay when others leave do not move.
  std::vector<Ref<Transform>> stackPos;
  // The parent of arriving pieces.
  Ref<Transform> stackParent;
  std::vector<Ref<Origami>> origamis;
  static void Reflect(TypeBuilder<Shelfs>& t);
};

class SelectManager final : public Component {
 public:
  // The lifted pieces, in the order they were added.
  std::vector<Ref<Origami>> currentOrigamis;
  // The shelf pressed in the current tap.
  Ref<GameObject> selectedObject;
  // The shelf of the previous tap, until cleared; transfers take pieces out of it.
  Ref<GameObject> lastSelectedObject;

  void Start() override;
  void Update() override;

  // The decision for a tap on a shelf.
  void SelectSameObjects(GameObject* _selectedObj);

  // The transfers so far that moved at least one piece to another shelf; the level's goal
  // rates a win by them.
  int Transfers() const { return transfers_; }

  static void Reflect(TypeBuilder<SelectManager>& t);

 private:
  // Moves the lifted pieces onto emptyShelf while it has room; it need not be empty.
  void MoveOrigamisToEmptyShelf(Shelfs* emptyShelf);
  Routine DisableLastObject();

  void Lift(Origami& piece);
  void PutBack();
  // The previous shelf. When the previous tap hit no shelf (or the previous shelf was
  // cleared by a timer) while pieces are lifted, the shelf that holds them stands in, so
  // they can neither leave a copy behind on a transfer nor mix with another kind.
  GameObject* PreviousShelf() const;
  // The shelf whose list holds piece: hint when it does, else any shelf of the scene.
  Shelfs* ShelfHolding(const Origami& piece, Shelfs* hint) const;

  Ref<Camera> mainCamera;
  int transfers_ = 0;
};

}  // namespace pieces
