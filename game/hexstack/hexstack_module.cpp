// The hex stack game's runtime part in the module list (game/modules.h).
#include "game/hexstack/register_hexstack.h"
#include "game/module.h"

namespace pieces::hexstack {

const GameModule kModule{"hexstack", RegisterHexStackComponents};

}  // namespace pieces::hexstack
