// The hex stack game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`.
#include "game/authoring_module.h"
#include "game/hexstack/authoring/hexstack_lint.h"

namespace pieces::hexstack {

bool RateHexStackLevel(const Scene& scene, LevelRating& out);  // hexstack_rating.cpp

namespace {

void CheckHexStackLevel(const Scene& scene, LintReport& report) {
  std::vector<std::string> findings;
  LintHexStackScene(scene, findings);
  for (const std::string& f : findings) report.Add(f);
}

}  // namespace

const AuthoringModule kAuthoring{"hexstack", {CheckHexStackLevel}, nullptr, RateHexStackLevel};

}  // namespace pieces::hexstack
