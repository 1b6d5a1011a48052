// The growth frame of a 150-cell board of one colour: 0.6 s after the board is created,
// every cell grows its group to the other 149 cells in the same frame.
//
//   BM_GrowthFrame    one World::Step of that frame (the game's shared, breadth-first growth)
//   BM_PlainGrowth    the literal pass-by-pass growth of the same 150 groups, for comparison
//   BM_ScanFrame      the frame in which all 150 cells scan their direct neighbours
#include <benchmark/benchmark.h>

#include <memory>

#include "game/tools/tile_layout.h"
#include "hexblast_fixture.h"
#include "plain_growth.h"

namespace pieces::test {
namespace {

struct Board {
  HexBlastWorld w;
  std::vector<GameObject*> cells;
  explicit Board(int columns = 15, int rows = 10) {
    w.Load([&](Scene& s) {
      for (const TilePlacement& p :
           LayoutHexTiles({-5, 0, -4}, {0.5f, 0.1f, 0.4330127f}, {columns, rows})) {
        GameObject* cell =
            w.Cell(s, p.position, HexBlastWorld::Pieces(w.red, "R", 1), 2, TileName(p.id));
        cell->GetComponent<HexaTile>()->sphereRadius = 0.6f;
        cells.push_back(cell);
      }
    });
  }
};

void BM_GrowthFrame(benchmark::State& state) {
  std::size_t members = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto board = std::make_unique<Board>();
    board->w.Advance(0.6 - kDt);
    state.ResumeTiming();
    board->w.Step();
    state.PauseTiming();
    members = board->cells[0]->GetComponent<HexaTile>()->neighboringObj.size();
    board.reset();
    state.ResumeTiming();
  }
  state.counters["group"] = static_cast<double>(members);
}
BENCHMARK(BM_GrowthFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainGrowth(benchmark::State& state) {
  Board board;
  board.w.Advance(0.6 - kDt);
  std::vector<std::vector<Ref<GameObject>>> scanned;
  for (GameObject* cell : board.cells)
    scanned.push_back(cell->GetComponent<HexaTile>()->neighboringObj);
  for (auto _ : state) {
    for (std::size_t i = 0; i < board.cells.size(); ++i) {
      HexaTile& tile = *board.cells[i]->GetComponent<HexaTile>();
      tile.neighboringObj = scanned[i];
      PlainGrowth(tile);
    }
  }
}
BENCHMARK(BM_PlainGrowth)->Unit(benchmark::kMicrosecond);

void BM_ScanFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto board = std::make_unique<Board>();
    board->w.Advance(0.1 - kDt);
    state.ResumeTiming();
    board->w.Step();
    state.PauseTiming();
    board.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScanFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pieces::test

BENCHMARK_MAIN();
