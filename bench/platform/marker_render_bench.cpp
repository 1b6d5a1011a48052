// What the colour-blind markers cost to draw: each game's busiest shipped level at phone
// size on the headless path, after its opening, with the ColourBlindMarkers setting off
// (markers:0, the same frame as without the feature) and on (markers:1). Wall time to a
// finished frame and the process's CPU time per frame (llvmpipe rasterises on its own
// threads); "marked" counts the pieces drawn with a marker.
#include <benchmark/benchmark.h>

#include <cctype>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "platform/headless/headless.h"

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void RenderLevel(benchmark::State& state, int index) {
  pieces::headless::HeadlessRenderer renderer;
  pieces::gl::RendererOptions options;
  options.contentDir = PIECES_CONTENT_DIR;
  std::string why;
  if (!renderer.Init(options, 1, &why)) {
    state.SkipWithError(("no headless GL: " + why).c_str());
    return;
  }
  pieces::World world;
  pieces::ContentStore store(world, PIECES_CONTENT_DIR);
  pieces::ContentSceneSource source(store);
  world.SetSceneSource(&source);
  world.screenSize = {390.0f, 844.0f};
  world.prefs().SetInt("HasSeenTutorial", 1);
  world.prefs().SetInt(pieces::kColourBlindMarkersKey, static_cast<int>(state.range(0)));
  if (!world.LoadSceneNow(index)) {
    state.SkipWithError("the level did not load");
    return;
  }
  for (int i = 0; i < 360; ++i) world.Step(1.0 / 120.0);  // the opening plays out
  renderer.Render(world, 390, 844);                       // programs built before the timing starts
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    world.Step(1.0 / 120.0);
    renderer.Render(world, 390, 844);
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  state.counters["cpu_ms_per_frame"] =
      1e3 * cpu / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["meshes"] = renderer.renderer().stats().meshes;
  state.counters["marked"] = renderer.renderer().stats().markers;
}

}  // namespace

int main(int argc, char** argv) {
  pieces::RegisterGameComponents();
  // The busiest level of each game: the one with the most mesh renderers once loaded.
  std::map<std::string, std::pair<int, std::size_t>> busiest;
  pieces::World world;
  pieces::ContentStore store(world, PIECES_CONTENT_DIR);
  pieces::ContentSceneSource source(store);
  world.SetSceneSource(&source);
  for (int i = 0; i < source.SceneCount(); ++i) {
    if (!world.LoadSceneNow(i)) continue;
    std::vector<pieces::MeshRenderer*> meshes;
    world.scene().FindObjectsOfType(meshes);
    std::string game = source.SceneName(i);
    while (!game.empty() && std::isdigit(static_cast<unsigned char>(game.back()))) game.pop_back();
    auto& best = busiest[game];
    if (meshes.size() >= best.second) best = {i, meshes.size()};
  }
  for (const auto& [game, best] : busiest)
    benchmark::RegisterBenchmark(("BM_RenderMarkers/" + source.SceneName(best.first)).c_str(),
                                 RenderLevel, best.first)
        ->ArgName("markers")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
