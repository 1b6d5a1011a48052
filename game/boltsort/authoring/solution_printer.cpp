// `pieces lint --solve FILE`: the winning play of a bolt sort scene file, printed.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "game/boltsort/authoring/bolt_model.h"
#include "game/boltsort/authoring/boltsort_lint.h"

namespace pieces {

using namespace boltsort;

// Builds the scene without running a step, hands it to SolveBoltSortLevel and prints the play.
// Only the nut paths go to out; problems and the closing summary go to err, so out can be fed to
// another tool as it is.
int PrintBoltSortSolution(const std::filesystem::path& content, const std::string& file,
                          std::ostream& out, std::ostream& err) {
  World world;
  ContentStore store(world, content);
  Scene scene(world, file, 0);
  std::vector<std::string> problems;
  if (!store.BuildScene(file, scene, problems)) {
    for (const std::string& p : problems) err << p << "\n";
    return 2;
  }
  // Checked before the search because SolveBoltSortLevel also answers won = false for a level it
  // cannot model; here a scene of another game gets 2, not the 1 of an unwinnable level.
  if (!GameOf(scene)) {
    err << "pieces lint: " << ContentStore::DisplayName(file)
        << " has no InputManagerBolt: it is no bolt sort level\n";
    return 2;
  }
  // The steady clock is monotonic, so a change of the system time cannot distort the figure.
  const auto begin = std::chrono::steady_clock::now();
  const BoltSortSolution solution = SolveBoltSortLevel(scene);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (!solution.won) {
    err << ContentStore::DisplayName(file) << ": " << solution.why << "\n";
    return 1;
  }
  for (const BoltSortTap& tap : solution.taps) out << tap.path << "\n";
  err << "pieces lint: " << ContentStore::DisplayName(file) << " is won in " << solution.taps.size()
      << " taps (" << solution.states << " play states, " << Number(ms) << " ms)\n";
  return 0;
}

}  // namespace pieces
