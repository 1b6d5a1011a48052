#include "game/hexstack/register_hexstack.h"

#include "engine/core/reflect_types.h"
#include "engine/data/lint.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/lint.h"
#include "game/hexstack/matching_manager.h"

namespace pieces {

void RegisterHexStackComponents() {
  RegisterCommonComponents();  // the stacks; registering twice is harmless
  ComponentRegistry::Register<GridGenerator>("GridGenerator");
  ComponentRegistry::Register<MatchingManager>("MatchingManager");
  ComponentRegistry::Register<GameManagerHexStack>("GameManagerHexStack");
  static const bool linted = [] {
    AddLintCheck([](const Scene& scene, LintReport& report) {
      std::vector<std::string> findings;
      LintHexStackScene(scene, findings);
      for (const std::string& f : findings) report.Add(f);
    });
    return true;
  }();
  (void)linted;
}

}  // namespace pieces
