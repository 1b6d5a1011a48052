// The connect line of the hex stack connect game, and the sequences that follow a released
// line: the merge that pours every stack of the line onto its last one, the jump of a full
// stack's pieces to the collection slots, the clear that counts them, and the refills that
// put new stacks where stacks left the board.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/assets.h"
#include "engine/time/routine.h"
#include "engine/tween/tween.h"

namespace pieces {

template <class C>
class TypeBuilder;
class HexaTiles;
class LineRenderer;

// A stack holding more than this many pieces is full and is cleared.
inline constexpr std::size_t kFullStackPieces = 10;

// The world position for the piece at index of a list of slots. An index past the last slot
// continues the spacing of the last two slots upward; with fewer than two slots the pieces
// share the last slot, or fallback when there is none.
glm::vec3 SlotPosition(const std::vector<Ref<Transform>>& slots, std::size_t index,
                       const glm::vec3& fallback);

// The collection of the level manager: a piece past the last collection slot lies on the
// slots again, one layer up for each time round, so that however many a line collects,
// every piece stays where the slots are (on the screen). A layer is the height of a piece
// on a stack of the level templates.
inline constexpr float kCollectionLayer = 0.11f;
glm::vec3 CollectionSlotPosition(const std::vector<Ref<Transform>>& slots, std::size_t index,
                                 const glm::vec3& fallback);

class MatchingManager final : public Component {
 public:
  static Ref<MatchingManager> Instance;

  Color currentColor{0.0f};            // the colour of the line's first stack
  std::int32_t objectLayer = -1;       // layer mask of the stacks' colliders (-1: every layer)
  Ref<LineRenderer> lineRenderer;      // the connection line
  float maxConnectionDistance = 2.0f;  // a stack joins only when strictly closer than this
  std::vector<Ref<GameObject>> connectedObjects;  // the line, in joining order
  bool startMove = false;                         // while true, a held pointer is ignored
  Ref<HexaTiles> fullyCreated;                    // the last stack of the latest merge
  std::vector<Ref<GameObject>> spawnNewPos;       // stacks the running merge emptied
  bool isStackingGoingon = false;                 // the merge routine runs

  void Awake() override;
  void Update() override;

  void RotateNuts();
  void StartStackingTiles();
  void StartDestoryLast();
  void SpawnNewObjects();
  void SpawnNewObjectsInLast();
  // Puts away the line being drawn: no points, the line drawer hidden, no stacks in the line.
  // A line that the merge routine is pouring is left to it.
  void ClearLine();

  // Whether a full stack's pieces are being collected (jumped away and cleared).
  bool IsCollecting(const HexaTiles* stack) const;
  // Every piece still on its way, onto a stack or to the collection, lands at once. The
  // level's stacks shrink away when it is won, and a piece flying on under a stack of no
  // size would have no position left.
  void LandFlyingPieces();

  static void Reflect(TypeBuilder<MatchingManager>& t);

 private:
  void HandleMouseDown();
  void HandleMouseUp();
  void UpdateLineRenderer();
  void ResetLineRenderer();
  void ResetRotation();
  bool IsObjectInRange(const GameObject& object) const;
  bool InLine(const GameObject* object) const;

  // Sends a piece on its jump to target (see LandFlyingPieces).
  Sequence Fly(Transform& piece, const glm::vec3& target);
  Routine StartStacking();
  // A piece poured onto slot index of stack has landed: it is set where the slot stands now,
  // so a stack punched by a touch as it came down carries it on with its other pieces, and
  // it rests on its slot when the punch is over.
  void SettleOnSlot(const Ref<HexaTiles>& stack, const Ref<GameObject>& piece,
                    std::size_t index) const;
  // The jump and clear routines each work on the full stack they were started with, and on
  // the pieces it held when its jump began, so a later merge cannot disturb them.
  Routine StartJumpOnLast(Ref<HexaTiles> full);
  Routine StartDestroy(Ref<HexaTiles> full, std::vector<Ref<GameObject>> pieces);
  void SpawnNewObjectsInLast(const HexaTiles& full);
  // A new random stack at a world position, punched in, appended to the board.
  void SpawnStackAt(const glm::vec3& position);
  // Takes a full stack out of play: no line can start on it or reach it while it empties.
  void BeginCollecting(HexaTiles& stack);
  void EndCollecting(const HexaTiles& stack);

  std::vector<Ref<HexaTiles>> collecting_;
  // The jumps under way, each with its piece and where it goes.
  struct Flight {
    Sequence jump;
    Ref<Transform> piece;
    glm::vec3 target;
  };
  std::vector<Flight> flights_;
};

}  // namespace pieces
