/*
 * Gives each hex blast component type its name in ComponentRegistry, after
 * RegisterCommonComponents has put in the shared types they build on; a new component of this game
 * needs its own line here under its own name.
 */
#include "engine/core/reflect_types.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/hexblast.h"
#include "game/hexblast/tap_manager.h"

namespace pieces {

void RegisterHexBlastComponents() {
  RegisterCommonComponents();
  ComponentRegistry::Register<HexaTile>("HexaTile");
  ComponentRegistry::Register<BlastSpawnner>("BlastSpawnner");
  ComponentRegistry::Register<GameManagerBlast>("GameManagerBlast");
  ComponentRegistry::Register<TapManager>("TapManager");
  ComponentRegistry::Register<SelectTileManager>("SelectTileManager");
  ComponentRegistry::Register<TileInfo>("TileInfo");
}

}  // namespace pieces
