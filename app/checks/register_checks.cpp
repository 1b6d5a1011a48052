/*
 * Registers each game's check by an explicit call, in fixed order, not through static
 * initialisers.
 */
#include "app/checks/game_checks.h"

namespace pieces {

void RegisterGameChecks() {
  RegisterBoltSortCheck();
  RegisterHexBlastCheck();
  RegisterHexStackCheck();
  RegisterTileStackCheck();
  RegisterShelfSortCheck();
  RegisterColourTrayCheck();
}

}  // namespace pieces
