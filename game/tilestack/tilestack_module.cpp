// The tile stack game's runtime part in the module list (game/modules.h).
#include "game/module.h"
#include "game/tilestack/register_tilestack.h"

namespace pieces::tilestack {

const GameModule kModule{"tilestack", RegisterTileStackComponents};

}  // namespace pieces::tilestack
