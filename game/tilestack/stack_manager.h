// The stack positions of a tile stack level: each has a fixed number of slot places, one
// above the other, and the tiles that arrived on it.
#pragma once

#include <vector>

#include "engine/core/object.h"
#include "game/common/hexa_tiles.h"

namespace pieces {

template <class C>
class TypeBuilder;

class StackManager final : public Component {
 public:
  // One stack position, owned by the manager's list.
  struct StackPositions {
    // The slot places, bottom first; their count is the capacity.
    std::vector<Ref<Transform>> stackPos;
    // The tiles in the order they arrived; the last one is the top, tile k sits at slot k.
    std::vector<Ref<Tiles>> tiles;
    // Set by the first tile placed, cleared when the stack is cleared.
    bool isOccupied = false;

    static void Reflect(TypeBuilder<StackPositions>& t);
  };

  // The current level's manager; none once its scene is replaced.
  static Ref<StackManager> Instance;

  // The order in which placement examines the positions.
  std::vector<StackPositions> stackPositions;

  void Awake() override;
  static void Reflect(TypeBuilder<StackManager>& t);
};

}  // namespace pieces
