// The tools module's runtime part in the module list (game/modules.h): the tile layout
// generator that hex blast scenes hold.
#include "game/module.h"
#include "game/tools/tile_generator.h"

namespace pieces::tools {

const GameModule kModule{"tools", RegisterToolsComponents};

}  // namespace pieces::tools
