// Loading each shipped scene from its files to the end of its first frame. Cold: a new
// world and store, so build.json, materials and every template the scene uses are read
// too, as at program start. Warm: templates already kept, as for every later scene load.
// The largest scene file is also reported on its own, as the one to keep fast.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "game/register_games.h"

namespace {

void LoadCold(benchmark::State& state, int index) {
  for (auto _ : state) {
    auto world = std::make_unique<pieces::World>();
    auto store = std::make_unique<pieces::ContentStore>(*world, PIECES_CONTENT_DIR);
    pieces::ContentSceneSource source(*store);
    world->SetSceneSource(&source);
    if (!world->LoadSceneNow(index)) state.SkipWithError("the scene did not load");
    world->Step(1.0 / 60.0);
    benchmark::DoNotOptimize(world->scene().ObjectCount());
    // Tearing the world down is not part of loading.
    state.PauseTiming();
    store.reset();
    world.reset();
    state.ResumeTiming();
  }
}

void LoadWarm(benchmark::State& state, int index) {
  pieces::World world;
  pieces::ContentStore store(world, PIECES_CONTENT_DIR);
  pieces::ContentSceneSource source(store);
  world.SetSceneSource(&source);
  if (!world.LoadSceneNow(index)) state.SkipWithError("the scene did not load");
  for (auto _ : state) {
    world.LoadSceneNow(index);
    world.Step(1.0 / 60.0);
    benchmark::DoNotOptimize(world.scene().ObjectCount());
  }
}

}  // namespace

int main(int argc, char** argv) {
  pieces::RegisterGameComponents();
  pieces::World world;
  pieces::ContentStore store(world, PIECES_CONTENT_DIR);
  pieces::ContentSceneSource source(store);
  int largest = -1;
  std::uintmax_t largestSize = 0;
  for (int i = 0; i < source.SceneCount(); ++i) {
    const std::uintmax_t size =
        std::filesystem::file_size(std::filesystem::path(PIECES_CONTENT_DIR) / source.SceneFile(i));
    if (size > largestSize) {
      largestSize = size;
      largest = i;
    }
    const std::string name = source.SceneName(i);
    benchmark::RegisterBenchmark(("BM_LoadToFirstFrame/cold/" + name).c_str(), LoadCold, i)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_LoadToFirstFrame/warm/" + name).c_str(), LoadWarm, i)
        ->Unit(benchmark::kMicrosecond);
  }
  if (largest >= 0)
    benchmark::RegisterBenchmark(
        ("BM_LargestSceneColdToFirstFrame/" + source.SceneName(largest)).c_str(), LoadCold, largest)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
