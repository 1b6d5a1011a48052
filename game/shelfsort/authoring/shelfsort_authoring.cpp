// The shelf sort game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/shelfsort/authoring/shelfsort_lint.h"

namespace pieces::shelfsort {

const AuthoringModule kAuthoring{"shelfsort", {CheckShelfSortLevel}};

}  // namespace pieces::shelfsort
