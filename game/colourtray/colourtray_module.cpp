// The colour tray game's runtime part in the module list (game/modules.h).
#include "game/colourtray/register_colourtray.h"
#include "game/module.h"

namespace pieces::colourtray {

const GameModule kModule{"colourtray", RegisterColourTrayComponents};

}  // namespace pieces::colourtray
