// A hex blast cell: a stack of pieces that knows its colour group (the cells of its colour
// connected to it through same-colour cells within reach), and the move of the game, the
// transfer of the group's matching top pieces onto a tapped cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/assets.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;
class HexaTiles;
class ParticleEffect;

class HexaTile final : public Component {
 public:
  // Reach of the neighbour query around the cell, in world units.
  float sphereRadius = 1.0f;
  // The physics layers the neighbour query looks at (bit i selects layer i; -1 is all).
  std::int32_t layerMask = -1;
  // The colour group: direct neighbours first, then ring after ring, in the order found.
  // Never holds the cell itself, never holds an object twice.
  std::vector<Ref<GameObject>> neighboringObj;
  Color currentColor{0.0f, 0.0f, 0.0f, 0.0f};
  Ref<HexaTiles> currentTile;
  // The parent of the pieces this cell receives.
  Ref<Transform> tileParent;
  Ref<ParticleEffect> selectionEffect;
  // The UI template that flies to the progress bar when this cell blasts.
  Ref<GameObject> boltImage;
  std::vector<Ref<GameObject>> newGameDestoryList;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Rebuilds the direct neighbours now and grows the rest of the group 0.5 s later.
  void StartScan();
  // Joins the members' own groups into this cell's group.
  void ConnectOthers();
  // Reads the colour again from the top piece of the cell's stack.
  void ChangeColorAgain();
  // Starts the transfer onto this cell when its group is not empty.
  void StartBlast();
  // Copies the group into newGameDestoryList, one entry every 0.2 s.
  Routine StartStackNewCheck();
  // Whether a transfer onto this cell is running. Its stack is checked for a blast when the
  // transfer ends, so until then it may hold more than 10 pieces: a piece on its way here
  // may have been taken on by another transfer meanwhile.
  bool IsReceiving() const { return receiving_ > 0; }

  static void Reflect(TypeBuilder<HexaTile>& t);

 private:
  Routine StartAdding();
  Routine StartAddingOther(std::shared_ptr<const RoutineId> self);
  void AddNeighboringObjects();
  Routine StartStacking();

  // The routine step that is running the growth step, for the growth's shared queries.
  RoutineId growthStep_;
  // Transfers onto this cell that are running.
  int receiving_ = 0;
};

// The world position of slot index of stack. Past the last slot the slots' spacing goes
// on above it, so a stack that outgrows its template still piles up instead of stacking
// every extra piece on one spot.
glm::vec3 SlotPosition(const HexaTiles& stack, std::size_t index);

}  // namespace pieces
