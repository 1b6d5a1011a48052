// The shelf sort game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/shelfsort/authoring/shelfsort_lint.h"

namespace pieces::shelfsort {

bool RateShelfSortLevel(const Scene& scene, LevelRating& out);  // shelfsort_rating.cpp

const AuthoringModule kAuthoring{"shelfsort", {CheckShelfSortLevel}, nullptr, RateShelfSortLevel};

}  // namespace pieces::shelfsort
