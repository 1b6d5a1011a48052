// The hex blast game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/hexblast/authoring/hexblast_lint.h"

namespace pieces::hexblast {

const AuthoringModule kAuthoring{"hexblast", {CheckHexBlastLevel}};

}  // namespace pieces::hexblast
