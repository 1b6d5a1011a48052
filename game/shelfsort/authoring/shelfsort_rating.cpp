// The figures of a shelf sort level for `pieces lint --rate`: a search over the plays of
// the level, on the game's rules with the level won when each shelf holds one kind and
// each kind is whole on one shelf. A play lifts the run of one kind at the head of a shelf
// and moves it onto an empty shelf or one whose first piece is of its kind, at most four
// pieces to a shelf (the rest go back).
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"
#include "game/authoring_module.h"
#include "game/shelfsort/shelf_sort.h"

namespace pieces::shelfsort {

namespace {

constexpr std::size_t kMaxStates = 300'000;
constexpr std::size_t kShelfRoom = 4;

using State = std::vector<std::vector<int>>;

std::string KeyOf(const State& s) {
  std::string key;
  for (const std::vector<int>& shelf : s) {
    for (int k : shelf) key += char(k + 1);
    key += '|';
  }
  return key;
}

bool Sorted(const State& s, std::size_t kinds) {
  std::vector<int> shelfOf(kinds, -1);
  for (std::size_t i = 0; i < s.size(); ++i)
    for (int k : s[i]) {
      if (k != s[i][0]) return false;
      if (shelfOf[std::size_t(k)] >= 0 && shelfOf[std::size_t(k)] != int(i)) return false;
      shelfOf[std::size_t(k)] = int(i);
    }
  return true;
}

}  // namespace

bool RateShelfSortLevel(const Scene& scene, LevelRating& out) {
  std::vector<Shelfs*> shelves;
  scene.FindObjectsOfType(shelves);
  if (shelves.empty()) return false;
  out.game = "shelfsort";
  std::vector<std::string> kinds;
  State start;
  int pieces = 0;
  for (const Shelfs* shelf : shelves) {
    start.emplace_back();
    for (const Ref<Origami>& o : shelf->origamis) {
      const Origami* piece = o.Get();
      if (!piece) continue;
      const auto at = std::find(kinds.begin(), kinds.end(), piece->objName);
      start.back().push_back(static_cast<int>(at - kinds.begin()));
      if (at == kinds.end()) kinds.push_back(piece->objName);
      ++pieces;
    }
  }
  std::unordered_map<std::string, int> depth{{KeyOf(start), 0}};
  std::deque<State> queue{start};
  int moves = -1;
  while (!queue.empty() && depth.size() < kMaxStates) {
    const State s = queue.front();
    queue.pop_front();
    const int d = depth[KeyOf(s)];
    if (Sorted(s, kinds.size())) {
      moves = d;
      break;
    }
    for (std::size_t a = 0; a < s.size(); ++a) {
      if (s[a].empty()) continue;
      const int kind = s[a][0];
      std::size_t run = 0;
      while (run < s[a].size() && s[a][run] == kind) ++run;
      for (std::size_t b = 0; b < s.size(); ++b) {
        if (b == a || s[b].size() >= kShelfRoom || (!s[b].empty() && s[b][0] != kind)) continue;
        State n = s;
        const std::size_t moved = std::min(run, kShelfRoom - n[b].size());
        n[b].insert(n[b].end(), moved, kind);
        n[a].erase(n[a].begin(), n[a].begin() + std::ptrdiff_t(moved));
        if (depth.emplace(KeyOf(n), d + 1).second) queue.push_back(std::move(n));
      }
    }
  }
  out.figures["pieces"] = pieces;
  out.figures["kinds"] = kinds.size();
  out.figures["shelves"] = shelves.size();
  out.figures["solvable"] = moves >= 0;
  out.figures["solutionMoves"] = moves;
  out.figures["states"] = depth.size();
  return true;
}

}  // namespace pieces::shelfsort
