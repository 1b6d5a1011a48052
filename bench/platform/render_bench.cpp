// Frame cost of the GLES renderer on the headless path. The numbers are wall time to a
// finished frame (glFinish): llvmpipe rasterises on its own threads, so the frame is done
// only when they are. Goal on llvmpipe: a busy 390x844 frame under 8.3 ms (120 fps).
#include <benchmark/benchmark.h>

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
