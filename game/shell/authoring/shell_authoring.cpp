// The game shell's authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::shell {

const AuthoringModule kAuthoring{"shell"};

}  // namespace pieces::shell
