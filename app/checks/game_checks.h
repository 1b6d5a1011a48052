// The checks of the six games (one file each) and the call that registers them all.
#pragma once

#include "app/checks/check.h"

namespace pieces {

void RegisterBoltSortCheck();
void RegisterHexBlastCheck();
void RegisterHexStackCheck();
void RegisterTileStackCheck();
void RegisterShelfSortCheck();
void RegisterColourTrayCheck();

// Every game's check. Safe to call more than once.
void RegisterGameChecks();

}  // namespace pieces
