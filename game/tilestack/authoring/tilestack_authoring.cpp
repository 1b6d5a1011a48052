// The tile stack game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/tilestack/authoring/tilestack_lint.h"

namespace pieces::tilestack {

bool RateTileStackLevel(const Scene& scene, LevelRating& out);  // tilestack_rating.cpp

const AuthoringModule kAuthoring{"tilestack", {CheckTileStackLevel}, nullptr, RateTileStackLevel};

}  // namespace pieces::tilestack
