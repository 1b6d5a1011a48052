// Render cost of the shipped levels at phone size on the headless path: for each game, the
// level with the most meshes, after its opening has played (a few seconds of frames), at
// the renderer's default settings. Wall time to a finished frame (glFinish) and the
// process's CPU time per frame are both reported: llvmpipe rasterises on its own threads.
//
// BM_RenderBusiestLevel draws the level as it stands after its opening. BM_RenderMovingPiece
// carries the piece a player would move (a nut, a hex stack, a tile...) along a small loop
// above its place, a step every frame, as a piece in flight is: with still_cache:1 the
// still casters' shadows come from their cached map and only the moving piece's shadow is
// drawn; still_cache:0 is the anchor, every caster's shadow drawn again each frame.
// BM_RenderMarkers draws the level with the ColourBlindMarkers setting off (markers:0, the
// same frame as without the feature) and on (markers:1), the tutorial panel already seen;
// "marked" counts the pieces drawn with a marker.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/markers.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "platform/headless/headless.h"

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// markers: the ColourBlindMarkers setting to draw with (0 or 1), or -1 to leave the settings
// as a first run has them.
void RenderLevel(benchmark::State& state, int index, int markers) {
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
  if (markers >= 0) {
    world.prefs().SetInt("HasSeenTutorial", 1);
    world.prefs().SetInt(pieces::kColourBlindMarkersKey, markers);
  }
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
  state.counters["draws"] = renderer.renderer().stats().drawCalls;
  if (markers >= 0) state.counters["marked"] = renderer.renderer().stats().markers;
}

// The piece a player would move: the first object tagged "Selectable" (or held by one, or
// among the generated "Tiles") whose meshes span less than two units, so a nut, a stack
// or a tile rather than a shelf or a tray.
pieces::GameObject* PieceToMove(pieces::World& world) {
  std::vector<pieces::GameObject*> all;
  world.scene().AllObjects(all);
  for (pieces::GameObject* o : all) {
    const pieces::Transform* parent = o->transform().Parent();
    const bool piece =
        o->tag == "Selectable" || (parent && (parent->gameObject().tag == "Selectable" ||
                                              parent->gameObject().name == "Tiles"));
    if (!piece || !o->activeInHierarchy()) continue;
    std::vector<pieces::MeshRenderer*> renderers;
    o->GetComponentsInChildren<pieces::MeshRenderer>(renderers);
    if (renderers.empty()) continue;
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (const pieces::MeshRenderer* r : renderers) {
      glm::vec3 a, b;
      r->WorldBounds(a, b);
      lo = glm::min(lo, a);
      hi = glm::max(hi, b);
    }
    if (glm::length(hi - lo) < 2.0f) return o;
  }
  return nullptr;
}

void RenderMovingPiece(benchmark::State& state, int index) {
  pieces::headless::HeadlessRenderer renderer;
  pieces::gl::RendererOptions options;
  options.contentDir = PIECES_CONTENT_DIR;
  options.cacheStillShadows = state.range(0) != 0;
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
  world.random().Seed(1);  // levels that deal their pieces at random deal the same ones
  if (!world.LoadSceneNow(index)) {
    state.SkipWithError("the level did not load");
    return;
  }
  for (int i = 0; i < 360; ++i) world.Step(1.0 / 120.0);  // the opening plays out
  pieces::GameObject* piece = PieceToMove(world);
  if (!piece) {
    state.SkipWithError("no piece to move in this level");
    return;
  }
  const glm::vec3 rest = piece->transform().Position();
  auto place = [&](int frame) {
    const float a = 0.15f * static_cast<float>(frame);
    piece->transform().SetPosition(rest + glm::vec3(0.3f * std::cos(a), 0.6f, 0.3f * std::sin(a)));
  };
  // The flight has begun: the still casters' map is made before the timing starts.
  int frame = 0;
  for (; frame < 8; ++frame) {
    place(frame);
    renderer.Render(world, 390, 844);
  }
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    world.Step(1.0 / 120.0);
    place(++frame);
    renderer.Render(world, 390, 844);
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  state.counters["cpu_ms_per_frame"] =
      1e3 * cpu / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["meshes"] = renderer.renderer().stats().meshes;
  state.counters["draws"] = renderer.renderer().stats().drawCalls;
  state.SetLabel(piece->Path());
}

}  // namespace

int main(int argc, char** argv) {
  pieces::RegisterGameComponents();
  // The busiest level of each game: the one with the most mesh renderers once loaded.
  std::map<std::string, std::pair<int, std::size_t>> busiest;
  {
    pieces::World world;
    pieces::ContentStore store(world, PIECES_CONTENT_DIR);
    pieces::ContentSceneSource source(store);
    world.SetSceneSource(&source);
    for (int i = 0; i < source.SceneCount(); ++i) {
      if (!world.LoadSceneNow(i)) continue;
      std::vector<pieces::MeshRenderer*> meshes;
      world.scene().FindObjectsOfType(meshes);
      std::string game = source.SceneName(i);
      while (!game.empty() && std::isdigit(static_cast<unsigned char>(game.back())))
        game.pop_back();
      auto& best = busiest[game];
      if (meshes.size() >= best.second) best = {i, meshes.size()};
    }
  }
  pieces::World names;
  pieces::ContentStore store(names, PIECES_CONTENT_DIR);
  pieces::ContentSceneSource source(store);
  for (const auto& [game, best] : busiest)
    benchmark::RegisterBenchmark(("BM_RenderBusiestLevel/" + source.SceneName(best.first)).c_str(),
                                 RenderLevel, best.first, -1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const auto& [game, best] : busiest)
    benchmark::RegisterBenchmark(("BM_RenderMovingPiece/" + source.SceneName(best.first)).c_str(),
                                 RenderMovingPiece, best.first)
        ->ArgName("still_cache")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const auto& [game, best] : busiest) {
    const int index = best.first;
    benchmark::RegisterBenchmark(("BM_RenderMarkers/" + source.SceneName(index)).c_str(),
                                 [index](benchmark::State& state) {
                                   RenderLevel(state, index, static_cast<int>(state.range(0)));
                                 })
        ->ArgName("markers")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
