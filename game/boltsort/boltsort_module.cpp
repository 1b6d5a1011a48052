// The bolt sort game's runtime part in the module list (game/modules.h).
#include "game/boltsort/input_manager_bolt.h"
#include "game/module.h"

namespace pieces::boltsort {

const GameModule kModule{"boltsort", RegisterBoltSortComponents};

}  // namespace pieces::boltsort
