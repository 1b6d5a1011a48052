// Pointer handling of the tile stack game: a tapped tile jumps into the first stack
// position that can take it, and DestroyStack shrinks away every stack of three or more.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/object.h"
#include "engine/time/routine.h"
#include "game/tilestack/stack_manager.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;
class Collider;

class InputManager final : public Component {
 public:
  Ref<Camera> mainCamera;
  // The tile held by the pointer between press and release.
  Ref<GameObject> selectedObject;
  Ref<StackManager> stackManager;

  void Start() override;
  void Update() override;

  // The placement run on every release that holds a tile: the first free position, or the
  // first occupied one whose top tile is of the same kind and that has a free slot. A tile
  // on top of a stack leaves it first (and goes back if no position takes it); a tile under
  // another one stays where it is.
  void StartCheckNew(GameObject* _selectedObj);
  // Starts StartDestory; bound to a control of the scene.
  void DestroyStack();

  // Placement variants kept for level experiments; nothing calls them.
  // A matching but full stack ends the search; matching placements leave isOccupied alone.
  void StartCheck(GameObject* _selectedObj);
  // Logs each position it examines and also places on an occupied position without tiles.
  void StartCheckk(GameObject* _selectedObj);

  // What the level's goal asks of the play (none of it changes the play):
  // Whether a tap on tile would put it somewhere new: it is loose or the top tile of its
  // stack, and the placement search, with the tile taken off its stack, finds a position
  // other than the one it stands on.
  bool CanPlaceAnew(const Tiles& tile) const;
  // Whether tile has left play with its stack's clearing and stands on no stack.
  bool HasBeenCleared(const Tiles& tile) const;
  // The placements made so far (a tile placed again counts again).
  int Placements() const { return placements_; }

  static void Reflect(TypeBuilder<InputManager>& t);

 private:
  void CheckOccupiedStackPosition(GameObject* _selectedObj, int index);
  void PlaceObjectOnStack(GameObject* _selectedObj, int index);
  // The motion of a placement without any change to the lists; not used.
  void PerformPlacementActions(GameObject* _selectedObj, int index);
  Routine StartDestory();
  // A tile of a cleared stack leaves play: the pointer can no longer pick it, and if it is
  // held, the release does not place it.
  void LeavePlay(GameObject& tile);

  StackManager* Stacks();
  bool IsSameKind(const StackManager::StackPositions& position, const Tiles& tile) const;
  // Appends the tile to the position and starts its jump; false if the position has no
  // usable slot for it.
  bool AppendAndJump(GameObject& tile, int index);
  // The jump onto a slot, the turn, and the punch on landing.
  void StartPlacementTweens(GameObject& tile, const glm::vec3& slot, int index);

  Ref<Collider> heldCollider_;
  // The tiles of cleared stacks, in the order they left play.
  std::vector<Ref<GameObject>> leftPlay_;
  int placements_ = 0;
};

}  // namespace pieces
