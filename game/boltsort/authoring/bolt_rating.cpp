// The figures of a bolt sort level for `pieces lint --rate`: the search's winning play,
// and random plays on the same abstract copy of the rules (bolt_model.h).
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/time/random.h"
#include "game/authoring_module.h"
#include "game/boltsort/authoring/bolt_model.h"
#include "game/boltsort/authoring/boltsort_lint.h"

namespace pieces {

using namespace boltsort;

BoltSortRating RateBoltSortLevel(const Scene& scene, int plays, std::uint64_t seed) {
  BoltSortRating rating;
  rating.solution = SolveBoltSortLevel(scene);
  const InputManagerBolt* game = GameOf(scene);
  Model model;
  std::string why;
  if (!game || !BuildModel(scene, *game, model, why)) return rating;
  rating.nuts = static_cast<int>(model.nuts.size());
  rating.bolts = static_cast<int>(model.bolts.size());
  // The pickable nuts of a cover state, shared by every play.
  std::unordered_map<std::string, std::uint64_t> cover;
  Random random(seed);
  for (int p = 0; p < plays; ++p) {
    PlayState state;
    for (std::size_t i = 0; i < model.nuts.size(); ++i) state.loose |= std::uint64_t(1) << i;
    Outcome outcome = Outcome::Playing;
    while (outcome == Outcome::Playing) {
      auto [it, added] = cover.try_emplace(CoverKeyOf(model, state), 0);
      if (added) it->second = Pickable(model, state);
      std::uint64_t pickable = it->second;
      if (pickable == 0) {
        outcome = Outcome::Lost;  // nothing left to tap and the level not won
        break;
      }
      // The k-th nut that can be picked, k drawn uniformly.
      for (int k = random.Range(0, std::popcount(pickable)); k > 0; --k) pickable &= pickable - 1;
      Tap(model, state, std::countr_zero(pickable), outcome);
    }
    ++rating.plays;
    if (outcome == Outcome::Lost) ++rating.lost;
  }
  return rating;
}

namespace boltsort {

bool RateLevel(const Scene& scene, LevelRating& out) {
  if (!GameOf(scene)) return false;
  const BoltSortRating r = RateBoltSortLevel(scene);
  out.game = "boltsort";
  out.figures["bolts"] = r.bolts;
  out.figures["nuts"] = r.nuts;
  out.figures["winnable"] = r.solution.won;
  out.figures["solverTaps"] = static_cast<int>(r.solution.taps.size());
  out.figures["solverStates"] = r.solution.states;
  out.figures["randomPlays"] = r.plays;
  out.figures["randomLoss"] = r.plays ? static_cast<double>(r.lost) / r.plays : 0.0;
  return true;
}

}  // namespace boltsort
}  // namespace pieces
