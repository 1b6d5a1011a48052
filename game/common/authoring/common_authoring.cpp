// The shared parts' authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::common {

const AuthoringModule kAuthoring{"common"};

}  // namespace pieces::common
