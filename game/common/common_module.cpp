// The shared game types' runtime part in the module list (game/modules.h).
#include "game/common/hexa_tiles.h"
#include "game/module.h"

namespace pieces::common {

const GameModule kModule{"common", RegisterCommonComponents};

}  // namespace pieces::common
