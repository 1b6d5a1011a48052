/*
 * Watches the level's tiles and ends the level once, as won or lost. Start gathers the input
 * manager and the tiles; LateUpdate then tests for a win before a loss, reading InputManager's
 * record of cleared tiles and the shared stack positions, and hands the result to
 * BoltSortGameManager.
 */
#include "game/tilestack/tile_stack_goal.h"

#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "game/common/hexa_tiles.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/stars.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"

namespace pieces {

namespace {
// A stack of this many tiles is cleared by DestroyStack.
constexpr std::size_t kClearable = 3;
}  // namespace

int TileStackGoal::StarsFor(int placements, int tileCount) {
  return StarsWithin(placements, tileCount);
}

void TileStackGoal::Start() {
  input_ = gameObject().scene().FindObjectOfType<InputManager>();
  std::vector<Tiles*> tiles;
  gameObject().scene().FindObjectsOfType(tiles);
  for (Tiles* tile : tiles) tiles_.push_back(tile);
}

bool TileStackGoal::AllCleared(const InputManager& input) const {
  for (const Ref<Tiles>& entry : tiles_) {
    const Tiles* tile = entry.Get();
    if (!tile) continue;
    if (!input.HasBeenCleared(*tile)) return false;
    // The win shows once the last tiles have shrunk away: a cleared tile waits at its size
    // for its turn in the clearing.
    const glm::vec3 scale = tile->transform().LocalScale();
    // The dot product is the squared length, so 1e-8 stands for a scale length of 0.0001.
    if (world().tweens().CountFor(tile->transform()) > 0 || glm::dot(scale, scale) > 1e-8f)
      return false;
  }
  return true;
}

bool TileStackGoal::Stuck(const InputManager& input) const {
  // A stack of three or more can still be cleared, which frees its position, so play is not stuck.
  if (const StackManager* stacks = StackManager::Instance.Get())
    for (const StackManager::StackPositions& position : stacks->stackPositions)
      if (position.tiles.size() >= kClearable) return false;
  // Stuck with tiles left: a level whose last tiles are shrinking away is being won.
  bool left = false;
  for (const Ref<Tiles>& entry : tiles_) {
    const Tiles* tile = entry.Get();
    if (!tile || input.HasBeenCleared(*tile)) continue;
    left = true;
    if (input.CanPlaceAnew(*tile)) return false;
  }
  return left;
}

// Counts loose and stacked tiles alike: with four of a kind, clearing a stack of three leaves one,
// and the level is lost.
bool TileStackGoal::KindCutShort(const InputManager& input) const {
  std::map<std::string, int> left;
  for (const Ref<Tiles>& entry : tiles_)
    if (const Tiles* tile = entry.Get(); tile && !input.HasBeenCleared(*tile))
      ++left[tile->tileName];
  for (const auto& [kind, count] : left)
    if (count < static_cast<int>(kClearable)) return true;
  return false;
}

void TileStackGoal::LateUpdate() {
  if (won || lost) return;
  const InputManager* input = input_.Get();
  BoltSortGameManager* flow = BoltSortGameManager::Instance.Get();
  // Without tiles AllCleared would hold at once, so an empty level is kept from being won.
  if (!input || !flow || tiles_.empty()) return;
  // While the last cleared tiles still shrink, all three tests are false and the level simply
  // waits.
  if (AllCleared(*input)) {
    won = true;
    flow->RateWin(StarsFor(input->Placements(), static_cast<int>(tiles_.size())));
    flow->GameWon();
  } else if (Stuck(*input) || KindCutShort(*input)) {
    lost = true;
    flow->GameOverScene();
  }
}

void TileStackGoal::Reflect(TypeBuilder<TileStackGoal>& t) {
  t.Field("won", &TileStackGoal::won).Field("lost", &TileStackGoal::lost);
}

}  // namespace pieces
