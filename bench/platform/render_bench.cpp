// Frame cost of the GLES renderer on the headless path. The numbers are wall time to a
// finished frame (glFinish): llvmpipe rasterises on its own threads, so the frame is done
// only when they are. Goal on llvmpipe: a busy 390x844 frame under 8.3 ms (120 fps).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "busy_scene.h"
#include "platform/headless/headless.h"

extern char** environ;

namespace pieces::bench {
namespace {

void RenderBusyFrame(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  const int shadowMap = static_cast<int>(state.range(1));
  // Still frames reuse the shadow map; when everything moves it is redrawn each frame.
  const bool moving = state.range(2) != 0;
  headless::HeadlessRenderer renderer;
  gl::RendererOptions options;
  options.shadowMapSize = shadowMap;
  std::string why;
  if (!renderer.Init(options, samples, &why)) {
    state.SkipWithError(("no headless GL: " + why).c_str());
    return;
  }
  World world;
  test::SceneKit kit(world);
  BuildBusyScene(world, kit);
  std::vector<MeshRenderer*> meshes;
  world.scene().FindObjectsOfType(meshes);
  renderer.Render(world, 390, 844);  // first frame: buffers and framebuffers made
  int frame = 0;
  for (auto _ : state) {
    world.Step(1.0 / 120.0);
    if (moving) {
      state.PauseTiming();
      const float a = static_cast<float>(++frame % 360);
      for (MeshRenderer* m : meshes) m->transform().SetLocalEulerAngles({0.0f, a, 0.0f});
      state.ResumeTiming();
    }
    renderer.Render(world, 390, 844);
  }
  const gl::FrameStats& stats = renderer.renderer().stats();
  state.counters["meshes"] = stats.meshes;
  state.counters["draws"] = stats.drawCalls;
  state.counters["uiQuads"] = stats.uiQuads;
}
BENCHMARK(RenderBusyFrame)
    ->ArgNames({"samples", "shadowMap", "moving"})
    ->Args({1, 512, 0})
    ->Args({1, 512, 1})
    ->Args({1, 1024, 1})
    ->Args({4, 512, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The frame of play: the busy scene with a nut, a hex stack and a tile in flight, each
// carried along a small loop above its place every frame, the rest standing still. With
// still_cache:1 the still casters' shadows come from their cached map and only the three
// moving pieces' shadows are drawn; still_cache:0 draws every shadow again (the anchor).
void RenderMovingPieces(benchmark::State& state) {
  headless::HeadlessRenderer renderer;
  gl::RendererOptions options;
  options.cacheStillShadows = state.range(0) != 0;
  std::string why;
  if (!renderer.Init(options, 1, &why)) {
    state.SkipWithError(("no headless GL: " + why).c_str());
    return;
  }
  World world;
  test::SceneKit kit(world);
  BuildBusyScene(world, kit);
  const BusyPieces pieces = PickBusyPieces(world);
  if (!pieces.nut) {
    state.SkipWithError("the busy scene has no nut, stack or tile to move");
    return;
  }
  struct Moving {
    Transform* transform;
    glm::vec3 rest;
  };
  std::vector<Moving> moving;
  for (GameObject* o : {pieces.nut, pieces.stack, pieces.tile})
    moving.push_back({&o->transform(), o->transform().Position()});
  auto place = [&](int frame) {
    for (std::size_t i = 0; i < moving.size(); ++i) {
      const float a = 0.15f * static_cast<float>(frame) + 2.0f * static_cast<float>(i);
      moving[i].transform->SetPosition(moving[i].rest +
                                       glm::vec3(0.3f * std::cos(a), 0.6f, 0.3f * std::sin(a)));
    }
  };
  // The flight has begun: the still casters' map is made before the timing starts.
  int frame = 0;
  for (; frame < 8; ++frame) {
    place(frame);
    renderer.Render(world, 390, 844);
  }
  for (auto _ : state) {
    world.Step(1.0 / 120.0);
    place(++frame);
    renderer.Render(world, 390, 844);
  }
  const gl::FrameStats& stats = renderer.renderer().stats();
  state.counters["meshes"] = stats.meshes;
  state.counters["draws"] = stats.drawCalls;
}
BENCHMARK(RenderMovingPieces)
    ->ArgName("still_cache")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void ProcessStartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(PIECES_FIRST_FRAME_PROGRAM), nullptr};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the first-frame program");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the first-frame program failed");
      return;
    }
  }
}
BENCHMARK(ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace pieces::bench

BENCHMARK_MAIN();
