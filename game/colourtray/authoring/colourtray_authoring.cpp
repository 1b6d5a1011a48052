// The colour tray game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/colourtray/authoring/colourtray_lint.h"

namespace pieces::colourtray {

bool RateColourTrayLevel(const Scene& scene, LevelRating& out);  // colourtray_rating.cpp

const AuthoringModule kAuthoring{
    "colourtray", {CheckColourTrayLevel}, nullptr, RateColourTrayLevel};

}  // namespace pieces::colourtray
