/*
 * Plays seeded games on an abstract board to measure how hard a hex blast level is.
 * RateHexBlastLevel has BuildModel reduce the scene to neighbour lists, piece kinds and draw
 * weights, then RateLevel runs Play for a greedy and a random player. A cell is an index into both
 * Model::near and Board::stacks. One Random per game feeds the first board, the refills and the
 * random player's choices, so changing the order of draws changes the figures.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/time/random.h"
#include "game/authoring_module.h"
#include "game/common/authoring/move_figures.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/authoring/hexblast_model.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"

namespace pieces::hexblast {

namespace {

constexpr int kBoards = 20;
// Spawn points no farther apart than this many closest spacings are neighbours; the level
// checks hold every cell's reach to exactly these (hexblast_lint.cpp).
constexpr float kNeighbourSpacing = 1.25f;

template <typename T>
const T* FindFirst(const Scene& scene) {
  std::vector<T*> found;
  scene.FindObjectsOfType(found);
  return found.empty() ? nullptr : found.front();
}

// Weights 2, 1 and 1 are held as 2, 3 and 4: a Value of 0.6 gives 2.4 and so the second row. The
// table must not be empty, which BuildModel ensures.
void Fill(const Model& model, Board& board, int cell, Random& random) {
  // The spawner's weighted draw: the first row whose cumulative weight reaches the value.
  const double r = random.Value() * model.cumulative.back();
  std::size_t row = 0;
  while (row < model.cumulative.size() && model.cumulative[row] < r) ++row;
  if (row == model.cumulative.size()) row = 0;
  board.stacks[std::size_t(cell)] = model.templateKinds[row];
}

int TopRun(const std::vector<int>& stack, int kind) {
  int n = 0;
  for (auto it = stack.rbegin(); it != stack.rend() && *it == kind; ++it) ++n;
  return n;
}

// Counts the taps to a win. A player with no useful tap (a negative cell) and one who runs out of
// taps both get cap.
template <typename Choose>
int Play(const Model& model, std::uint64_t seed, int cap, Choose choose) {
  Random random = SpawnerRandom(seed);
  Board board = FirstBoard(model, random);
  for (int moves = 1; moves <= cap; ++moves) {
    const int cell = choose(board, random);
    if (cell < 0) return cap;
    Tap(model, board, cell, random);
    if (board.won) return moves;
  }
  return cap;
}

}  // namespace

Random SpawnerRandom(std::uint64_t seed) {
  Random world(seed);
  return Random(world.NextU64());
}

// Expects an empty model, since rows are appended; on false it may be left part filled. Rows
// without pieces are refused because GroupOf and Tap read a stack's top piece without testing for
// one.
bool BuildModel(const Scene& scene, Model& model, std::string& why) {
  const BlastSpawnner* spawner = FindFirst<BlastSpawnner>(scene);
  const GameManagerBlast* manager = FindFirst<GameManagerBlast>(scene);
  if (!spawner || !manager) {
    why = "no BlastSpawnner or GameManagerBlast";
    return false;
  }
  std::vector<std::string> kinds;
  double total = 0.0;
  for (const Enemy& row : spawner->enemies) {
    const GameObject* prefab = row.Prefab.Get();
    const HexaTiles* tiles = prefab ? prefab->GetComponent<HexaTiles>() : nullptr;
    if (!tiles || tiles->tiles.empty()) {
      why = "a row of the spawn table without a stack of pieces";
      return false;
    }
    std::vector<int> stack;
    for (const Ref<GameObject>& piece : tiles->tiles) {
      const Tiles* t = piece ? piece->GetComponent<Tiles>() : nullptr;
      const std::string kind = t ? t->tileName : std::string();
      // Kinds are numbered by first sight across all rows, so names a, b, a become 0, 1, 0. A new
      // name's index is the size of the list just before it is added.
      const auto at = std::find(kinds.begin(), kinds.end(), kind);
      stack.push_back(static_cast<int>(at - kinds.begin()));
      if (at == kinds.end()) kinds.push_back(kind);
    }
    model.templateKinds.push_back(std::move(stack));
    total += static_cast<double>(row.Chance);
    model.cumulative.push_back(total);
  }
  if (model.templateKinds.empty()) {
    why = "the spawn table is empty";
    return false;
  }
  std::vector<glm::vec2> points;
  for (const Ref<Transform>& place : spawner->grids)
    if (place) points.push_back({place->Position().x, place->Position().z});
  if (const Transform* parent = spawner->gridParent.Get())
    for (const Transform* child : parent->Children())
      points.push_back({child->Position().x, child->Position().z});
  // Points in the same spot are left out of the minimum, or the spacing would fall to nearly zero
  // and real neighbours would be missed.
  float spacing = std::numeric_limits<float>::infinity();
  for (std::size_t p = 0; p < points.size(); ++p)
    for (std::size_t q = p + 1; q < points.size(); ++q)
      if (const float d = glm::distance(points[p], points[q]); d > 1e-4f)
        spacing = std::min(spacing, d);
  // With a spacing of 2, cells up to 2.5 apart are neighbours, while the next cells of a hex
  // layout, about 3.46 away, are not.
  model.near.resize(points.size());
  for (std::size_t p = 0; p < points.size(); ++p)
    for (std::size_t q = 0; q < points.size(); ++q)
      if (p != q && glm::distance(points[p], points[q]) <= spacing * kNeighbourSpacing)
        model.near[p].push_back(int(q));
  model.goal = manager->maxCount;
  model.start = manager->currentCount;
  model.budget = manager->moveCount;
  return true;
}

Board FirstBoard(const Model& model, Random& random) {
  Board board;
  board.stacks.resize(model.near.size());
  board.score = model.start;
  for (std::size_t c = 0; c < model.near.size(); ++c) Fill(model, board, int(c), random);
  return board;
}

// Spreads outwards one ring at a time. The tapped cell is marked seen at the start, so it is never
// in its own group and Tap never takes it as a giver.
std::vector<int> GroupOf(const Model& model, const Board& board, int cell) {
  const int kind = board.stacks[std::size_t(cell)].back();
  std::vector<int> group;
  std::vector<bool> seen(model.near.size(), false);
  seen[std::size_t(cell)] = true;
  std::vector<int> ring{cell};
  while (!ring.empty()) {
    std::vector<int> next;
    for (int c : ring)
      for (int n : model.near[std::size_t(c)])
        if (!seen[std::size_t(n)] && board.stacks[std::size_t(n)].back() == kind) {
          seen[std::size_t(n)] = true;
          next.push_back(n);
        }
    group.insert(group.end(), next.begin(), next.end());
    ring = std::move(next);
  }
  return group;
}

// Adds up what Tap would move, without changing the board: 4 pieces and givers with runs of 2 and
// 3 make 9.
int HeightAfterTap(const Model& model, const Board& board, int cell) {
  const std::vector<int>& own = board.stacks[std::size_t(cell)];
  int moved = 0;
  for (int g : GroupOf(model, board, cell))
    moved += TopRun(board.stacks[std::size_t(g)], own.back());
  return moved == 0 ? 0 : static_cast<int>(own.size()) + moved;
}

int Tap(const Model& model, Board& board, int cell, Random& random) {
  // This reference outlasts the calls to Fill, which replace the contents of one stack and never
  // resize the outer list.
  std::vector<int>& own = board.stacks[std::size_t(cell)];
  const int kind = own.back();
  std::vector<int> emptied;
  int moved = 0;
  for (int g : GroupOf(model, board, cell)) {
    std::vector<int>& giver = board.stacks[std::size_t(g)];
    const int run = TopRun(giver, kind);
    own.insert(own.end(), std::size_t(run), kind);
    giver.resize(giver.size() - std::size_t(run));
    moved += run;
    if (giver.empty()) emptied.push_back(g);
  }
  // Emptied givers get new cells when the transfer ends, in group order; a full receiver
  // blasts, scores its size when its icon arrives, and its place gets a new cell then.
  for (int g : emptied) Fill(model, board, g, random);
  // Ten pieces stay; 8 with 3 more make 11, which blasts and scores 11. A tap changes the score
  // only here, so the win is tested here alone.
  if (static_cast<int>(own.size()) > kFullStack) {
    board.score += static_cast<int>(own.size());
    Fill(model, board, cell, random);
    if (board.score >= model.goal) board.won = true;
  }
  return moved;
}

Rating RateLevel(const Model& model, int boards) {
  Rating rating;
  rating.boards = boards;
  // A budget of 20 gives 60 and one of 5 gives 30. The cap is above the budget in either case, so
  // a game not won counts as over it.
  rating.cap = std::max(3 * model.budget, 30);
  const int cells = static_cast<int>(model.near.size());
  const auto greedy = [&](const Board& board, Random&) {
    int best = -1, bestHeight = 0;
    for (int c = 0; c < cells; ++c) {
      const int h = HeightAfterTap(model, board, c);
      const bool blast = h > kFullStack, bestBlast = bestHeight > kFullStack;
      // An equal height does not replace the best, so the lowest cell number wins a tie.
      if (h > 0 && (best < 0 || (blast && !bestBlast) || (blast == bestBlast && h > bestHeight))) {
        best = c;
        bestHeight = h;
      }
    }
    return best;
  };
  const auto random = [&](const Board& board, Random& r) {
    std::vector<int> moving;
    for (int c = 0; c < cells; ++c)
      if (HeightAfterTap(model, board, c) > 0) moving.push_back(c);
    return moving.empty() ? -1 : moving[std::size_t(r.Range(0, int(moving.size())))];
  };
  // Both players start from the same board for a seed, and the fixed seeds make the rating
  // repeatable.
  for (int b = 1; b <= boards; ++b) {
    rating.greedyMoves.push_back(Play(model, std::uint64_t(b), rating.cap, greedy));
    rating.randomMoves.push_back(Play(model, std::uint64_t(b), rating.cap, random));
  }
  return rating;
}

// False means the scene has no spawner to rate; one that has a spawner but cannot be modelled
// returns true with the reason under problem.
bool RateHexBlastLevel(const Scene& scene, LevelRating& out) {
  if (!FindFirst<BlastSpawnner>(scene)) return false;
  out.game = "hexblast";
  Model model;
  std::string why;
  if (!BuildModel(scene, model, why)) {
    out.figures["problem"] = why;
    return true;
  }
  const Rating r = RateLevel(model, kBoards);
  out.figures["cells"] = model.near.size();
  out.figures["rows"] = model.templateKinds.size();
  out.figures["goal"] = model.goal;
  out.figures["budget"] = model.budget;
  out.figures["boards"] = r.boards;
  out.figures["greedyMedianMoves"] = Median(r.greedyMoves);
  out.figures["greedyShareOfBudget"] = Median(r.greedyMoves) / std::max(1, model.budget);
  out.figures["greedyWithinBudget"] = ShareWithin(r.greedyMoves, model.budget);
  out.figures["randomMedianMoves"] = Median(r.randomMoves);
  out.figures["randomOverBudget"] = 1.0 - ShareWithin(r.randomMoves, model.budget);
  out.figures["greedyMoves"] = r.greedyMoves;
  out.figures["randomMoves"] = r.randomMoves;
  return true;
}

}  // namespace pieces::hexblast
