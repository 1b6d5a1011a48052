// The hex blast game's runtime part in the module list (game/modules.h).
#include "game/hexblast/hexblast.h"
#include "game/module.h"

namespace pieces::hexblast {

const GameModule kModule{"hexblast", RegisterHexBlastComponents};

}  // namespace pieces::hexblast
