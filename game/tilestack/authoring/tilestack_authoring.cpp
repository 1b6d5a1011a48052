// The tile stack game's authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::tilestack {

const AuthoringModule kAuthoring{"tilestack"};

}  // namespace pieces::tilestack
