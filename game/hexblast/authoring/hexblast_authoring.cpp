// The hex blast game's authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::hexblast {

const AuthoringModule kAuthoring{"hexblast"};

}  // namespace pieces::hexblast
