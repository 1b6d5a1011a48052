// Growth with the size of a board: the hex blast level hexblast03 (a 7 x 8 board, 56 cells)
// with its board widened to about 10 and 30 times the cells (24 x 24, 41 x 41), everything
// else as shipped. At each size:
//
//   BM_HexBoard_SceneSwitch/N  the board replaced by itself (LoadSceneNow, templates kept):
//                              the old scene torn down, the new one built and woken;
//   BM_HexBoard_FirstFrame/N   the first World::Step after it, in which the spawner fills
//                              every place of the board with a cell;
//   BM_HexBoard_IdleFrame/N    a World::Step once the board has settled (5 s of play with
//                              no input).
//
// N is the number of places on the board. Times are this thread's CPU time. The objects
// counter is the scene's object count after the first frame; per_object is the time per
// object. At the end each size's time per object is printed against the smallest board's:
// linear growth is 1.0, and the aim is at most 1.3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "game/register_games.h"

namespace {

using pieces::World;
using Json = nlohmann::json;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kSettleFrames = 300;
// The sides of the boards: 56, 576 and 1,681 places.
const std::vector<std::pair<int, int>> kBoards = {{7, 8}, {24, 24}, {41, 41}};

double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// hexblast03 with a board of columns x rows places, laid out as the shipped one is: columns
// 0.75 apart, rows 0.866 apart, even columns half a row up.
std::string BoardScene(int columns, int rows) {
  std::ifstream in(std::string(PIECES_CONTENT_DIR) + "/scenes/hexblast03.json");
  Json scene = Json::parse(in);
  for (Json& object : scene["objects"]) {
    if (object.value("name", "") != "Board") continue;  // objects from a template may have none
    Json& grid = object["children"][0];
    const Json place = grid["children"][0];
    grid["children"] = Json::array();
    grid["components"][0]["gridsize"] = {{"x", columns}, {"y", rows}};
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        Json p = place;
        p["name"] = "Tile (" + std::to_string(c) + ", " + std::to_string(r) + ")";
        const double z = r * 0.8660254 + (c % 2 == 0 ? 0.4330127 : 0.0);
        p["transform"]["position"] = {c * 0.75, 0.0, z};
        grid["children"].push_back(p);
      }
  }
  return scene.dump();
}

// One scene, the board, built from its text each time.
class BoardSource final : public pieces::SceneSource {
 public:
  BoardSource(pieces::ContentStore& store, std::string text)
      : store_(store), text_(std::move(text)) {}
  int SceneCount() const override { return 1; }
  std::string SceneName(int) const override { return "hexblast03"; }
  bool Build(int, pieces::Scene& scene) override {
    std::vector<std::string> problems;
    return store_.BuildSceneText("hexblast03 (board)", text_, scene, problems);
  }

 private:
  pieces::ContentStore& store_;
  std::string text_;
};

struct Board {
  World world;
  pieces::ContentStore store{world, PIECES_CONTENT_DIR};
  BoardSource source;
  explicit Board(int places)
      : source(store, BoardScene(SidesOf(places).first, SidesOf(places).second)) {
    world.SetSceneSource(&source);
    world.random().Seed(1);
  }
  static std::pair<int, int> SidesOf(int places) {
    for (const auto& sides : kBoards)
      if (sides.first * sides.second == places) return sides;
    return kBoards.front();
  }
  bool Load() {
    world.random().Seed(1);  // the same board each time
    return world.LoadSceneNow(0);
  }
};

void SetObjects(benchmark::State& state, const World& world) {
  const double objects = static_cast<double>(world.scene().ObjectCount());
  state.counters["objects"] = objects;
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * objects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HexBoard_SceneSwitch(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  if (!board.Load()) state.SkipWithError("the board did not load");
  board.world.Step(kFrame);
  for (auto _ : state) {
    const double begin = ThreadSeconds();
    board.Load();
    state.SetIterationTime(ThreadSeconds() - begin);
    board.world.Step(kFrame);  // the same scene as before each switch
  }
  SetObjects(state, board.world);
}

void BM_HexBoard_FirstFrame(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    board.Load();
    const double begin = ThreadSeconds();
    board.world.Step(kFrame);
    state.SetIterationTime(ThreadSeconds() - begin);
  }
  SetObjects(state, board.world);
}

void BM_HexBoard_IdleFrame(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  if (!board.Load()) state.SkipWithError("the board did not load");
  for (int i = 0; i < kSettleFrames; ++i) board.world.Step(kFrame);
  for (auto _ : state) {
    const double begin = ThreadSeconds();
    board.world.Step(kFrame);
    state.SetIterationTime(ThreadSeconds() - begin);
  }
  SetObjects(state, board.world);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [columns, rows] : kBoards) b->Arg(columns * rows);
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_HexBoard_SceneSwitch)->Apply(Sizes);
BENCHMARK(BM_HexBoard_FirstFrame)->Apply(Sizes);
BENCHMARK(BM_HexBoard_IdleFrame)->Apply(Sizes);

// The results as usual, then per case each size's time per object against the smallest's.
class GrowthReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();  // "BM_HexBoard_Case/N/manual_time"
      const std::size_t slash = name.find('/');
      const auto per = run.counters.find("per_object");
      if (slash == std::string::npos || per == run.counters.end()) continue;
      const std::string kind = name.substr(0, slash);
      const int places = std::atoi(name.c_str() + slash + 1);
      // With repetitions, the fastest: on a shared machine the others time neighbours too.
      auto [it, made] = perObject_[kind].emplace(places, per->second.value);
      if (!made) it->second = std::min(it->second, per->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %8s %14s %14s\n", "case", "places", "per object", "vs smallest");
    for (const auto& [kind, sizes] : perObject_) {
      const double base = sizes.begin()->second;
      for (const auto& [places, seconds] : sizes) {
        const double ratio = seconds / base;
        std::printf("%-26s %8d %11.1f ns %13.2fx %s\n", kind.c_str(), places, seconds * 1e9, ratio,
                    ratio <= 1.3 ? "within 1.3x" : "ABOVE 1.3x");
      }
    }
  }

 private:
  std::map<std::string, std::map<int, double>> perObject_;
};

}  // namespace

int main(int argc, char** argv) {
  pieces::RegisterGameComponents();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
