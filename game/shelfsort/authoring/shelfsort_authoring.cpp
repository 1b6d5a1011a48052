// The shelf sort game's authoring part in the module list (game/modules.h): nothing yet.
#include "game/authoring_module.h"

namespace pieces::shelfsort {

const AuthoringModule kAuthoring{"shelfsort"};

}  // namespace pieces::shelfsort
