// Loading a scene from its files to the end of its first frame. Cold: a new world and store,
// so build.json, materials and every template are read too. Warm: templates already kept,
// as for every scene load after the first.
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/data/content.h"

namespace {

// The build index of file, or 0 (the test content's example scene is first).
int IndexOf(const pieces::ContentSceneSource& source, const std::string& file) {
  for (int i = 0; i < source.SceneCount(); ++i)
    if (source.SceneFile(i) == file) return i;
  return 0;
}

void LoadFirstFrame(benchmark::State& state, const char* content) {
  for (auto _ : state) {
    pieces::World world;
    pieces::ContentStore store(world, content);
    pieces::ContentSceneSource source(store);
    world.SetSceneSource(&source);
    if (!world.LoadSceneNow(IndexOf(source, "scenes/demo.json")))
      state.SkipWithError("the scene did not load");
    world.Step(1.0 / 60.0);
    benchmark::DoNotOptimize(world.scene().ObjectCount());
  }
}

void LoadWarm(benchmark::State& state, const char* content) {
  pieces::World world;
  pieces::ContentStore store(world, content);
  pieces::ContentSceneSource source(store);
  world.SetSceneSource(&source);
  const int index = IndexOf(source, "scenes/demo.json");
  if (!world.LoadSceneNow(index)) state.SkipWithError("the scene did not load");
  for (auto _ : state) {
    world.LoadSceneNow(index);
    world.Step(1.0 / 60.0);
    benchmark::DoNotOptimize(world.scene().ObjectCount());
  }
}

void BM_DemoSceneColdToFirstFrame(benchmark::State& state) {
  LoadFirstFrame(state, PIECES_CONTENT_DIR);
}
void BM_DemoSceneWarmToFirstFrame(benchmark::State& state) {
  LoadWarm(state, PIECES_CONTENT_DIR);
}
void BM_ExampleSceneColdToFirstFrame(benchmark::State& state) {
  LoadFirstFrame(state, PIECES_TEST_CONTENT);
}

BENCHMARK(BM_DemoSceneColdToFirstFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoSceneWarmToFirstFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExampleSceneColdToFirstFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
