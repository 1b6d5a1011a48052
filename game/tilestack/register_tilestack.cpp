#include "game/tilestack/register_tilestack.h"

#include "engine/core/reflect_types.h"
#include "game/common/hexa_tiles.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"
#include "game/tilestack/tile_stack_goal.h"

namespace pieces {

void RegisterTileStackComponents() {
  // Also registered with the shared types; registering twice keeps the first.
  ComponentRegistry::Register<Tiles>("Tiles");
  ComponentRegistry::Register<StackManager>("StackManager");
  ComponentRegistry::Register<InputManager>("InputManager");
  ComponentRegistry::Register<TileStackGoal>("TileStackGoal");
}

}  // namespace pieces
