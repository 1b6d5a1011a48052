// The colour tray game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/colourtray/authoring/colourtray_lint.h"

namespace pieces::colourtray {

const AuthoringModule kAuthoring{"colourtray", {CheckColourTrayLevel}};

}  // namespace pieces::colourtray
