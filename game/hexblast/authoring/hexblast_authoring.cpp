// The hex blast game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/hexblast/authoring/hexblast_lint.h"

namespace pieces::hexblast {

bool RateHexBlastLevel(const Scene& scene, LevelRating& out);  // hexblast_rating.cpp

const AuthoringModule kAuthoring{"hexblast", {CheckHexBlastLevel}, nullptr, RateHexBlastLevel};

}  // namespace pieces::hexblast
