// Figures of the moves players needed over a level's seeded boards, shared by the games
// that rate their levels against a move budget.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pieces {

// The median of the moves needed; 0 for none.
inline double Median(std::vector<int> moves) {
  std::sort(moves.begin(), moves.end());
  if (moves.empty()) return 0.0;
  const std::size_t m = moves.size() / 2;
  return moves.size() % 2 ? moves[m] : (moves[m - 1] + moves[m]) / 2.0;
}

// The share of the boards whose moves stayed within the budget.
inline double ShareWithin(const std::vector<int>& moves, int budget) {
  if (moves.empty()) return 0.0;
  return static_cast<double>(
             std::count_if(moves.begin(), moves.end(), [&](int m) { return m <= budget; })) /
         static_cast<double>(moves.size());
}

}  // namespace pieces
