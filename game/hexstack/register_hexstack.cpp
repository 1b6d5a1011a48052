/*
 * Puts the hex stack components into the component registry, after the common ones.
 */
#include "game/hexstack/register_hexstack.h"

#include "engine/core/reflect_types.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"

namespace pieces {

void RegisterHexStackComponents() {
  RegisterCommonComponents();  // the stacks; registering twice is harmless
  // Scene data looks a type up by this string, so keep it when renaming the class.
  ComponentRegistry::Register<GridGenerator>("GridGenerator");
  ComponentRegistry::Register<MatchingManager>("MatchingManager");
  ComponentRegistry::Register<GameManagerHexStack>("GameManagerHexStack");
}

}  // namespace pieces
