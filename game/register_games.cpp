#include "game/register_games.h"

#include "engine/core/reflect.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/colourtray/register_colourtray.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/hexblast.h"
#include "game/hexstack/register_hexstack.h"
#include "game/shelfsort/register_shelfsort.h"
#include "game/shell/register_shell.h"
#include "game/tilestack/register_tilestack.h"
#include "game/tools/tile_generator.h"

namespace pieces {

// Each game adds its registration call here.
void RegisterGameComponents() {
  RegisterEngineComponents();
  RegisterCommonComponents();
  RegisterShellComponents();
  RegisterBoltSortComponents();
  RegisterHexStackComponents();
  RegisterTileStackComponents();
  RegisterShelfSortComponents();
  RegisterColourTrayComponents();
  RegisterHexBlastComponents();
  RegisterToolsComponents();
}

}  // namespace pieces
