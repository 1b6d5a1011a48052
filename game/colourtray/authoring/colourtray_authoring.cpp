// The colour tray game's authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::colourtray {

const AuthoringModule kAuthoring{"colourtray"};

}  // namespace pieces::colourtray
