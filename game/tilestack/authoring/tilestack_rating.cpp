// The figures of a tile stack level for `pieces lint --rate`: a search over the plays of
// the level, on the game's rules with the level won when every tile has been cleared. A
// tap on a loose tile, or on the top tile of a stack, places it on the first stack position
// that takes it (a free one, or one whose top tile is of its kind and that has a free
// slot); the Clear button clears every stack of three or more tiles.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"
#include "game/authoring_module.h"
#include "game/common/hexa_tiles.h"
#include "game/tilestack/stack_manager.h"

namespace pieces::tilestack {

namespace {

constexpr std::size_t kMaxStates = 200'000;

struct State {
  std::vector<int> loose;  // loose tiles of each kind
  std::vector<int> kind;   // per stack position: the kind of its tiles, -1 when free
  std::vector<int> count;  // per stack position: its tiles
  std::string Key() const {
    std::string key;
    for (int v : loose) key += char(v);
    for (std::size_t i = 0; i < kind.size(); ++i) {
      key += char(kind[i] + 1);
      key += char(count[i]);
    }
    return key;
  }
  bool Won() const {
    return std::all_of(loose.begin(), loose.end(), [](int v) { return v == 0; }) &&
           std::all_of(count.begin(), count.end(), [](int v) { return v == 0; });
  }
};

// Where a tile of kind k goes: the first position that takes it, or -1.
int Place(const State& s, const std::vector<int>& capacity, int k) {
  for (std::size_t i = 0; i < s.kind.size(); ++i) {
    if (s.count[i] == 0) return int(i);
    if (s.kind[i] == k && s.count[i] < capacity[i]) return int(i);
  }
  return -1;
}

}  // namespace

bool RateTileStackLevel(const Scene& scene, LevelRating& out) {
  std::vector<StackManager*> managers;
  scene.FindObjectsOfType(managers);
  if (managers.empty()) return false;
  out.game = "tilestack";
  const StackManager& manager = *managers.front();
  std::vector<std::string> kinds;
  const auto kindOf = [&](const std::string& name) {
    const int k = static_cast<int>(std::find(kinds.begin(), kinds.end(), name) - kinds.begin());
    if (k == static_cast<int>(kinds.size())) kinds.push_back(name);
    return k;
  };
  std::vector<int> capacity;
  State start;
  std::vector<const Tiles*> placed;
  for (const StackManager::StackPositions& p : manager.stackPositions) {
    capacity.push_back(static_cast<int>(p.stackPos.size()));
    start.kind.push_back(-1);
    start.count.push_back(0);
    for (const Ref<Tiles>& t : p.tiles)
      if (const Tiles* tile = t.Get()) {
        start.kind.back() = kindOf(tile->tileName);
        ++start.count.back();
        placed.push_back(tile);
      }
  }
  std::vector<Tiles*> all;
  scene.FindObjectsOfType(all);
  int tiles = 0;
  for (const Tiles* t : all) {
    const GameObject& object = t->gameObject();
    if (object.tag != "Selectable" || std::find(placed.begin(), placed.end(), t) != placed.end())
      continue;
    const int k = kindOf(t->tileName);
    if (start.loose.size() <= std::size_t(k)) start.loose.resize(std::size_t(k) + 1, 0);
    ++start.loose[std::size_t(k)];
    ++tiles;
  }
  start.loose.resize(kinds.size(), 0);

  // Depth first, each state once, clears tried first: the first win found is the play
  // reported, not always the shortest.
  std::unordered_map<std::string, int> depth{{start.Key(), 0}};
  std::vector<State> queue{start};
  int moves = -1;
  while (!queue.empty() && depth.size() < kMaxStates) {
    const State s = queue.back();
    queue.pop_back();
    const int d = depth[s.Key()];
    if (s.Won()) {
      moves = d;
      break;
    }
    std::vector<State> next;
    for (std::size_t k = 0; k < s.loose.size(); ++k)
      if (s.loose[k] > 0)
        if (const int i = Place(s, capacity, int(k)); i >= 0) {
          State n = s;
          --n.loose[k];
          n.kind[std::size_t(i)] = int(k);
          ++n.count[std::size_t(i)];
          next.push_back(n);
        }
    for (std::size_t j = 0; j < s.kind.size(); ++j) {
      if (s.count[j] == 0) continue;
      State n = s;
      const int k = n.kind[j];
      if (--n.count[j] == 0) n.kind[j] = -1;
      const int i = Place(n, capacity, k);
      if (i < 0 || std::size_t(i) == j) continue;  // back where it was
      n.kind[std::size_t(i)] = k;
      ++n.count[std::size_t(i)];
      next.push_back(n);
    }
    if (std::any_of(s.count.begin(), s.count.end(), [](int c) { return c >= 3; })) {
      State n = s;
      for (std::size_t i = 0; i < n.count.size(); ++i)
        if (n.count[i] >= 3) {
          n.count[i] = 0;
          n.kind[i] = -1;
        }
      next.push_back(n);
    }
    for (State& n : next)
      if (depth.emplace(n.Key(), d + 1).second) queue.push_back(std::move(n));
  }
  out.figures["tiles"] = tiles;
  out.figures["kinds"] = kinds.size();
  out.figures["positions"] = capacity.size();
  out.figures["solvable"] = moves >= 0;
  out.figures["solutionMoves"] = moves;
  out.figures["states"] = depth.size();
  return true;
}

}  // namespace pieces::tilestack
