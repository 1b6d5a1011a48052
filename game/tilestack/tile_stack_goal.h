// The goal and the end of a tile stack level: won once every tile has been cleared (and has
// shrunk away), lost when no tile left can go anywhere new and no stack can be cleared, or
// when a kind has fewer tiles left than a clear takes (a stack is one kind, so they can never
// be cleared). It presents the end through the level flow; a win is rated by the placements
// it took.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class InputManager;
class Tiles;

class TileStackGoal final : public Component {
 public:
  // Set once the level has ended; the goal then looks no more.
  bool won = false;
  bool lost = false;

  void Start() override;
  void LateUpdate() override;

  // The rating of a win after placements placements of tileCount tiles: every tile placed
  // once is the best play.
  static int StarsFor(int placements, int tileCount);

  static void Reflect(TypeBuilder<TileStackGoal>& t);

 private:
  bool AllCleared(const InputManager& input) const;
  bool Stuck(const InputManager& input) const;
  bool KindCutShort(const InputManager& input) const;

  Ref<InputManager> input_;
  std::vector<Ref<Tiles>> tiles_;
};

}  // namespace pieces
