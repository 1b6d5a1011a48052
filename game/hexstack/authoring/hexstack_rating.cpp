/*
 * Turns a hex stack scene into a Model, plays it to the end on seeded boards with a greedy and a
 * random player, and writes the resulting move counts as lint figures. RateHexStackLevel builds
 * the Model once; RateLevel then runs Play per seed and player, which lays out a Board and repeats
 * choosing a line and PlayLine until the win or the cap. One Random per game feeds the layout, the
 * refills and the random player's choices, so adding, dropping or reordering a draw changes every
 * later result.
 */
#include <algorithm>
#include <cstddef>
#include <numeric>

#include "engine/core/scene.h"
#include "engine/render/render.h"
#include "engine/time/random.h"
#include "game/authoring_module.h"
#include "game/common/authoring/move_figures.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/authoring/hexstack_model.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"

namespace pieces::hexstack {

namespace {

// Line extensions the greedy search tries per move before it takes the best found.
constexpr int kSearchBudget = 20000;
// Also the highest seed, since boards are seeded 1 to 20; the figures of an unchanged level
// therefore repeat from run to run.
constexpr int kBoards = 20;

template <typename T>
const T* FindFirst(const Scene& scene) {
  std::vector<T*> found;
  scene.FindObjectsOfType(found);
  return found.empty() ? nullptr : found.front();
}

// Needs at least one template; BuildModel refuses a level without any.
int Draw(const Model& model, Random& random) {
  return random.Range(0, static_cast<int>(model.templateColour.size()));
}

// Replaces whatever stood at the place and takes exactly one draw, which keeps the random stream
// in step with the order of places.
void Fill(const Model& model, Board& board, int place, Random& random) {
  const int k = Draw(model, random);
  board.colour[std::size_t(place)] = model.templateColour[std::size_t(k)];
  board.pieces[std::size_t(place)] = model.templatePieces[std::size_t(k)];
}

// Depth-first search over same-coloured lines with backtracking. It holds references to the model
// and board, and its budget and best line are never reset, so one object serves one call of Best.
class LineSearch {
 public:
  LineSearch(const Model& model, const Board& board) : model_(model), board_(board) {}

  std::vector<int> Best() {
    const std::size_t n = board_.colour.size();
    used_.assign(n, false);
    // All starts share one budget. On a board with large areas of one colour it can run out early,
    // and later places are then not tried as starts.
    for (std::size_t start = 0; start < n && budget_ > 0; ++start) {
      std::vector<int> line{int(start)};
      used_[start] = true;
      Extend(line, board_.pieces[start]);
      used_[start] = false;
    }
    return best_;
  }

 private:
  // pieces is the sum over the whole line, the last stack included. With three stacks of 4, 5 and
  // 3 in a row, the line grows through sums 4, 9 and 12, and the last is kept. The reverse line
  // also sums to 12 but does not replace it, as only a larger sum does.
  void Extend(std::vector<int>& line, int pieces) {
    if (line.size() >= 2 && pieces > bestPieces_) {
      best_ = line;
      bestPieces_ = pieces;
    }
    const int last = line.back();
    for (int next : model_.near[std::size_t(last)]) {
      if (used_[std::size_t(next)] ||
          board_.colour[std::size_t(next)] != board_.colour[std::size_t(last)] || budget_ <= 0)
        continue;
      --budget_;
      used_[std::size_t(next)] = true;
      line.push_back(next);
      Extend(line, pieces + board_.pieces[std::size_t(next)]);
      line.pop_back();
      // Freed again so that another branch can reach this stack by a different path.
      used_[std::size_t(next)] = false;
    }
  }

  const Model& model_;
  const Board& board_;
  std::vector<bool> used_;
  std::vector<int> best_;
  int bestPieces_ = 0;
  int budget_ = kSearchBudget;
};

// Lines until the level is won, at most cap.
template <typename Choose>
int Play(const Model& model, std::uint64_t seed, int cap, Choose choose) {
  // The layout takes the first draws, so both players get the same opening board for a seed; their
  // refills can differ afterwards.
  Random random(seed);
  Board board = FirstBoard(model, random);
  for (int moves = 1; moves <= cap; ++moves) {
    const std::vector<int> line = choose(board, random);
    // Without a line the board cannot change any more, so the game counts as not won.
    if (line.size() < 2) return cap;
    PlayLine(model, board, line, random);
    if (board.won) return moves;
  }
  return cap;
}

}  // namespace

// Appends to the model, so it must come in empty; after a failure it may be partly filled and is
// not to be played.
bool BuildModel(const Scene& scene, Model& model, std::string& why) {
  const GridGenerator* grid = FindFirst<GridGenerator>(scene);
  const GameManagerHexStack* manager = FindFirst<GameManagerHexStack>(scene);
  const MatchingManager* matching = FindFirst<MatchingManager>(scene);
  if (!grid || !manager || !matching) {
    why = "no GridGenerator, GameManagerHexStack or MatchingManager";
    return false;
  }
  std::vector<Color> colours;
  // Templates keep the order of tilePrefabs, so a drawn index means the same template here as in
  // the generator. An unset entry fails the whole model.
  for (const Ref<GameObject>& t : grid->tilePrefabs) {
    const GameObject* prefab = t.Get();
    const HexaTiles* tiles = prefab ? prefab->GetComponent<HexaTiles>() : nullptr;
    // The colour the game reads from a copy; the template itself is kept inactive.
    const MeshRenderer* renderer =
        prefab ? prefab->GetComponentInChildren<MeshRenderer>(true) : nullptr;
    if (!tiles || !renderer || !renderer->sharedMaterial) {
      why = "a stack template without a HexaTiles or a colour";
      return false;
    }
    const Color c = renderer->sharedMaterial->color;
    const auto same = std::find_if(colours.begin(), colours.end(),
                                   [&](const Color& o) { return ColorsMatch(o, c); });
    // Colours are numbered by first appearance: red, blue, red gives 0, 1, 0. The index is taken
    // before the push_back below, which can invalidate the iterator.
    model.templateColour.push_back(static_cast<int>(same - colours.begin()));
    if (same == colours.end()) colours.push_back(c);
    model.templatePieces.push_back(static_cast<int>(tiles->tiles.size()));
  }
  if (model.templateColour.empty()) {
    why = "tilePrefabs is empty";
    return false;
  }
  // The places as the generator lays them out, in its plane; the board is turned flat
  // afterwards, which keeps every distance.
  const float g = grid->gridScale;
  // One gap fewer than cells: 3 columns of edge 1 with spacing 0.5 span 4, and their centres lie
  // at -1.5, 0 and 1.5.
  const float w = (g + grid->spacingX) * float(grid->gridSizeX) - grid->spacingX;
  const float h = (g + grid->spacingY) * float(grid->gridSizeY) - grid->spacingY;
  for (int x = 0; x < grid->gridSizeX; ++x)
    for (int y = 0; y < grid->gridSizeY; ++y)
      model.places.push_back({-w / 2 + g / 2 + (g + grid->spacingX) * float(x),
                              -h / 2 + g / 2 + (g + grid->spacingY) * float(y)});
  // The distance test is strict, as in MatchingManager::IsObjectInRange: with places 1.5 apart, a
  // limit of 1.5 connects nothing, while 1.6 connects direct neighbours but not diagonals, at
  // about 2.12.
  model.near.resize(model.places.size());
  for (std::size_t a = 0; a < model.places.size(); ++a)
    for (std::size_t b = 0; b < model.places.size(); ++b)
      if (a != b &&
          glm::distance(model.places[a], model.places[b]) < matching->maxConnectionDistance)
        model.near[a].push_back(int(b));
  model.goal = manager->maxUnlockCount;
  model.start = manager->currentUnlockCount;
  model.budget = manager->moveCount;
  return true;
}

Board FirstBoard(const Model& model, Random& random) {
  Board board;
  board.colour.resize(model.places.size());
  board.pieces.resize(model.places.size());
  board.count = model.start;
  for (std::size_t p = 0; p < model.places.size(); ++p) Fill(model, board, int(p), random);
  return board;
}

// The line must hold distinct places of one colour, which is not checked here. Stacks of 4, 5 and
// 3 make 12 and are collected; 4, 3 and 3 make 10, which stay on the board and return 0.
int PlayLine(const Model& model, Board& board, const std::vector<int>& line, Random& random) {
  const int last = line.back();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    board.pieces[std::size_t(last)] += board.pieces[std::size_t(line[i])];
    board.pieces[std::size_t(line[i])] = 0;
  }
  // The emptied stacks are refilled when the pour ends, in line order; a full last stack
  // is collected after that and its place refilled unless the level is won by then.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) Fill(model, board, line[i], random);
  // Read before the refill below overwrites it.
  const int pieces = board.pieces[std::size_t(last)];
  if (pieces <= kFullStack) return 0;
  const bool wasWon = board.won;
  // Tested against the state before this collection: the game spawns the replacement before the
  // clear that may finish the level has ended, so the winning stack's place still takes a draw.
  if (!wasWon) Fill(model, board, last, random);
  // The count may pass the goal: 45 and 12 give 57 for a goal of 50.
  board.count += pieces;
  if (board.count >= model.goal) board.won = true;
  return pieces;
}

// A new search per move gives every move the full budget.
std::vector<int> GreedyLine(const Model& model, const Board& board) {
  return LineSearch(model, board).Best();
}

std::vector<int> RandomLine(const Model& model, const Board& board, Random& random) {
  const auto same = [&](int a, int b) {
    return board.colour[std::size_t(a)] == board.colour[std::size_t(b)];
  };
  std::vector<int> starts;
  // Only places with a matching neighbour qualify, so the first pass of the loop below always
  // finds a second stack and the result is either empty or a playable line.
  for (std::size_t p = 0; p < model.places.size(); ++p)
    if (std::any_of(model.near[p].begin(), model.near[p].end(),
                    [&](int q) { return same(int(p), q); }))
      starts.push_back(int(p));
  if (starts.empty()) return {};
  std::vector<int> line{starts[std::size_t(random.Range(0, int(starts.size())))]};
  for (;;) {
    std::vector<int> next;
    for (int q : model.near[std::size_t(line.back())])
      if (same(line.back(), q) && std::find(line.begin(), line.end(), q) == line.end())
        next.push_back(q);
    if (next.empty()) break;
    line.push_back(next[std::size_t(random.Range(0, int(next.size())))]);
    // Range gives 0 or 1 here. The test follows the push, so a line never ends at one stack.
    if (random.Range(0, 2) == 0) break;
  }
  return line;
}

Rating RateLevel(const Model& model, int boards) {
  Rating rating;
  rating.boards = boards;
  // A budget of 8 gives 30 and one of 15 gives 45. The cap always lies above the budget, so an
  // unwon board never passes for one won within it.
  rating.cap = std::max(3 * model.budget, 30);
  for (int b = 1; b <= boards; ++b) {
    rating.greedyMoves.push_back(
        Play(model, std::uint64_t(b), rating.cap,
             [&](const Board& board, Random&) { return GreedyLine(model, board); }));
    rating.randomMoves.push_back(
        Play(model, std::uint64_t(b), rating.cap,
             [&](const Board& board, Random& r) { return RandomLine(model, board, r); }));
  }
  return rating;
}

namespace {}  // namespace

// False means the scene has no GridGenerator and is not rated; a level that cannot be modelled
// still returns true, with the reason as its only figure.
bool RateHexStackLevel(const Scene& scene, LevelRating& out) {
  if (!FindFirst<GridGenerator>(scene)) return false;
  out.game = "hexstack";
  Model model;
  std::string why;
  if (!BuildModel(scene, model, why)) {
    out.figures["problem"] = why;
    return true;
  }
  const Rating r = RateLevel(model, kBoards);
  out.figures["places"] = model.places.size();
  out.figures["templates"] = model.templateColour.size();
  // Colour indices run from 0 without gaps, so the highest plus one is their number.
  out.figures["colours"] =
      *std::max_element(model.templateColour.begin(), model.templateColour.end()) + 1;
  out.figures["goal"] = model.goal;
  out.figures["budget"] = model.budget;
  out.figures["boards"] = r.boards;
  out.figures["greedyMedianMoves"] = Median(r.greedyMoves);
  // The divisor is kept at 1 or more for levels with no move budget.
  out.figures["greedyShareOfBudget"] = Median(r.greedyMoves) / std::max(1, model.budget);
  out.figures["greedyOneMove"] = std::count(r.greedyMoves.begin(), r.greedyMoves.end(), 1);
  out.figures["greedyWithinBudget"] = ShareWithin(r.greedyMoves, model.budget);
  out.figures["randomMedianMoves"] = Median(r.randomMoves);
  out.figures["randomOverBudget"] = 1.0 - ShareWithin(r.randomMoves, model.budget);
  out.figures["greedyMoves"] = r.greedyMoves;
  out.figures["randomMoves"] = r.randomMoves;
  return true;
}

}  // namespace pieces::hexstack
