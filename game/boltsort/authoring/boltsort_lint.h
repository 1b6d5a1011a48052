// Bolt sort for authors, run by `pieces lint` on every scene that holds an
// InputManagerBolt: the checks of the level data the game relies on (boltsort_lint.cpp),
// and a search over tap orders that proves the level can be won (bolt_solver.cpp), on an
// abstract copy of the rules (bolt_model.h), and the printer of the play it finds
// (solution_printer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace pieces {

class LintReport;
class Scene;

// One tap of a winning play.
struct BoltSortTap {
  std::string path;  // the nut's object path, as `pieces sim` taps it
  int clears = 0;    // bolts this tap clears, counting those fed from the boxes after it
  // The paths of the nuts that can be picked just before this tap, for comparing the
  // abstract cover with the game's.
  std::vector<std::string> pickable;
};

struct BoltSortSolution {
  bool won = false;
  std::vector<BoltSortTap> taps;  // the winning play, when won
  std::size_t states = 0;         // play states the search visited
  // Why there is no play: the level cannot be won (with the deepest play the search
  // reached), or it cannot be modelled (no bolt queue, no nuts).
  std::string why;
};

// The findings about the level data of a scene holding an InputManagerBolt, and a finding
// when the level cannot be won. A scene without one gets none.
void CheckBoltSortLevel(const Scene& scene, LintReport& report);

// Searches a winning play of the scene's level (the scene as built, before any step ran).
BoltSortSolution SolveBoltSortLevel(const Scene& scene);

// Plays the given taps (nut object paths) in the same abstract copy of the rules: won when
// they win the level, with the bolts each tap clears; otherwise why names the first tap
// that cannot be made or says that the play does not win.
BoltSortSolution ReplayBoltSortTaps(const Scene& scene, const std::vector<std::string>& paths);

// `pieces lint --solve FILE`: builds the scene file of the content folder and prints the
// nut paths of a winning play on out, one a line. 0 when one is found, 1 when the level
// cannot be won, 2 when the scene does not load or is no bolt sort level.
// The figures of a bolt sort level for `pieces lint --rate`: whether the search finds a
// winning play (and its taps), and the share of random plays that lose: plays that tap, at
// each step, one of the nuts that can be picked, drawn uniformly from a fixed seed, until
// the level is won or lost.
struct BoltSortRating {
  BoltSortSolution solution;
  int nuts = 0;
  int bolts = 0;
  int plays = 0;
  int lost = 0;  // random plays that filled the sixth box (or were left with no nut to pick)
};
inline constexpr int kBoltSortRandomPlays = 400;
BoltSortRating RateBoltSortLevel(const Scene& scene, int plays = kBoltSortRandomPlays,
                                 std::uint64_t seed = 1);

int PrintBoltSortSolution(const std::filesystem::path& content, const std::string& file,
                          std::ostream& out, std::ostream& err);

}  // namespace pieces
