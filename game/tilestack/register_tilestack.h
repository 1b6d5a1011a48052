#pragma once

namespace pieces {

// Registers the tile stack components (and the shared Tiles kind) for scene data.
void RegisterTileStackComponents();

}  // namespace pieces
