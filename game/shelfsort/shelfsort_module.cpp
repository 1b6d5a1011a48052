// The shelf sort game's runtime part in the module list (game/modules.h).
#include "game/module.h"
#include "game/shelfsort/register_shelfsort.h"

namespace pieces::shelfsort {

const GameModule kModule{"shelfsort", RegisterShelfSortComponents};

}  // namespace pieces::shelfsort
