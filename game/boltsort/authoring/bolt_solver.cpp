// The search for a winning play of a bolt sort level: depth first over the play states of
// the abstract level (bolt_model.h), each state searched once.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/data/json_text.h"
#include "game/boltsort/authoring/bolt_model.h"
#include "game/boltsort/authoring/boltsort_lint.h"
#include "game/boltsort/input_manager_bolt.h"

namespace pieces {

using namespace boltsort;

namespace {

// Past this many play states the search gives up rather than hold up lint.
constexpr std::size_t kMaxStates = 300'000;

// Two states with equal keys have the same future. The box nuts count by colour only:
// their colliders are off, and a new bolt takes its colour from the boxes whatever the
// order of the others.
std::string KeyOf(const Model& model, const PlayState& s) {
  std::string key = CoverKeyOf(model, s);
  key += static_cast<char>(s.cleared);
  key += static_cast<char>(s.onBolt.size());
  std::array<char, kPaletteNames.size() + 1> boxes{};
  for (int nut : s.boxes)
    ++boxes[static_cast<std::size_t>(model.nuts[std::size_t(nut)].colour + 1)];
  key.append(boxes.begin(), boxes.end());
  return key;
}

// A colour of which too few nuts are left for the bolts still to come, or kNoColour.
int ColourShort(const Model& model, const PlayState& s) {
  std::array<int, kPaletteNames.size()> needed{};
  for (std::size_t j = static_cast<std::size_t>(s.cleared); j < model.bolts.size(); ++j)
    if (const int c = model.bolts[j].colour; c != kNoColour) needed[std::size_t(c)] += 3;
  if (static_cast<std::size_t>(s.cleared) < model.bolts.size())
    if (const int c = model.bolts[std::size_t(s.cleared)].colour; c != kNoColour)
      needed[std::size_t(c)] -= static_cast<int>(s.onBolt.size());
  std::array<int, kPaletteNames.size()> left{};
  for (int nut : s.boxes)
    if (const int c = model.nuts[std::size_t(nut)].colour; c != kNoColour) ++left[std::size_t(c)];
  for (std::size_t c = 0; c < needed.size(); ++c)
    if (left[c] + std::popcount(s.loose & model.colourMask[c]) < needed[c])
      return static_cast<int>(c);
  return kNoColour;
}

// How the deepest play ends.
enum class Ending { Lost, NoPick, TooFew, Searched };

class Search {
 public:
  explicit Search(const Model& model) : model_(model) {}

  bool Run(BoltSortSolution& out) {
    PlayState start;
    for (std::size_t i = 0; i < model_.nuts.size(); ++i) start.loose |= std::uint64_t(1) << i;
    const bool won = Visit(start);
    out.states = visited_.size();
    out.won = won;
    if (won) {
      for (std::size_t k = 0; k < path_.size(); ++k)
        out.taps.push_back({model_.nuts[static_cast<std::size_t>(path_[k])].path, clears_[k],
                            PathsOf(model_, pickable_[k])});
      return true;
    }
    out.why = gaveUp_ ? "the search gave up after " + std::to_string(kMaxStates) +
                            " play states without finding a win"
                      : "the level cannot be won (" + std::to_string(visited_.size()) +
                            " play states searched)";
    out.why += "; the deepest play clears " + std::to_string(deepest_.cleared) + " of " +
               std::to_string(model_.bolts.size()) + " bolts in " +
               std::to_string(deepestPath_.size()) + " taps";
    if (!deepestPath_.empty()) {
      out.why += " (";
      for (std::size_t k = 0; k < deepestPath_.size(); ++k)
        out.why +=
            (k ? ", " : "") + Quote(model_.nuts[static_cast<std::size_t>(deepestPath_[k])].path);
      out.why += ")";
    }
    out.why += " and ends with the boxes holding ";
    if (deepest_.boxes.empty()) out.why += "nothing";
    for (std::size_t k = 0; k < deepest_.boxes.size(); ++k)
      out.why += (k ? ", " : "") +
                 ColourName(model_.nuts[static_cast<std::size_t>(deepest_.boxes[k])].colour);
    switch (ending_) {
      case Ending::Lost:
        out.why += ", all six filled";
        break;
      case Ending::NoPick:
        out.why += ", with no nut left to pick";
        break;
      case Ending::TooFew:
        out.why += ", with too few " + ColourName(shortColour_) + " nuts left for the " +
                   ColourName(shortColour_) + " bolts to come";
        break;
      case Ending::Searched:
        out.why += ", every tap from there leading to a play searched before";
    }
    return false;
  }

 private:
  // Depth first; a state seen before is not searched again.
  bool Visit(const PlayState& state) {
    if (gaveUp_ || !visited_.insert(KeyOf(model_, state)).second) return false;
    if (visited_.size() >= kMaxStates) {
      gaveUp_ = true;
      return false;
    }
    // A state without enough nuts of a colour left is not searched further.
    if (const int colour = ColourShort(model_, state); colour != kNoColour) {
      Note(state, Ending::TooFew, colour);
      return false;
    }
    const std::uint64_t pickable = PickableOf(state);
    Note(state, pickable == 0 ? Ending::NoPick : Ending::Searched);

    // Nuts for the current bolt first, then by how soon their colour is wanted.
    std::vector<std::pair<int, int>> order;  // (rank, nut)
    for (std::size_t i = 0; i < model_.nuts.size(); ++i) {
      if (!(pickable >> i & 1u)) continue;
      int rank = static_cast<int>(model_.bolts.size());
      for (std::size_t j = static_cast<std::size_t>(state.cleared); j < model_.bolts.size(); ++j)
        if (model_.bolts[j].colour == model_.nuts[i].colour) {
          rank = static_cast<int>(j) - state.cleared;
          break;
        }
      order.emplace_back(rank, static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, nut] : order) {
      PlayState next = state;
      Outcome outcome = Outcome::Playing;
      const int clears = Tap(model_, next, nut, outcome);
      path_.push_back(nut);
      clears_.push_back(clears);
      pickable_.push_back(pickable);
      if (outcome == Outcome::Won) return true;
      if (outcome == Outcome::Lost) {
        Note(next, Ending::Lost);
      } else if (Visit(next)) {
        return true;
      }
      path_.pop_back();
      clears_.pop_back();
      pickable_.pop_back();
      if (gaveUp_) return false;
    }
    return false;
  }

  std::uint64_t PickableOf(const PlayState& state) {
    auto [it, added] = cover_.try_emplace(CoverKeyOf(model_, state), 0);
    if (added) it->second = Pickable(model_, state);
    return it->second;
  }

  // Keeps the play that cleared most bolts, then took most taps.
  void Note(const PlayState& state, Ending ending, int shortColour = kNoColour) {
    const bool deeper = !noted_ || state.cleared > deepest_.cleared ||
                        (state.cleared == deepest_.cleared && path_.size() > deepestPath_.size());
    if (!deeper) return;
    noted_ = true;
    deepest_ = state;
    deepestPath_ = path_;
    ending_ = ending;
    shortColour_ = shortColour;
  }

  const Model& model_;
  std::unordered_set<std::string> visited_;
  std::unordered_map<std::string, std::uint64_t> cover_;
  std::vector<int> path_;
  std::vector<int> clears_;
  std::vector<std::uint64_t> pickable_;
  PlayState deepest_;
  std::vector<int> deepestPath_;
  Ending ending_ = Ending::Searched;
  int shortColour_ = kNoColour;
  bool noted_ = false;
  bool gaveUp_ = false;
};

}  // namespace

BoltSortSolution SolveBoltSortLevel(const Scene& scene) {
  BoltSortSolution out;
  const InputManagerBolt* game = GameOf(scene);
  if (!game) {
    out.why = "the scene has no InputManagerBolt";
    return out;
  }
  Model model;
  if (!BuildModel(scene, *game, model, out.why)) return out;
  Search(model).Run(out);
  return out;
}

}  // namespace pieces
