// The hex blast game's component types.
#pragma once

namespace pieces {

// Registers HexaTile, BlastSpawnner, GameManagerBlast, TapManager, SelectTileManager and
// TileInfo (and the shared stack types they use). Safe to call more than once.
void RegisterHexBlastComponents();

}  // namespace pieces
