// The cost of one frame of the hex stack connect game while a line is being drawn over a
// 12 by 12 board: the pointer ray, the colour match, the range test, the touch feedback and
// the connection line, with the rest of the frame loop around them.
#include <benchmark/benchmark.h>

#include "tests/game/hexstack_support.h"

namespace pieces::hexstack_test {
namespace {

// Keeps nothing, so a long run does not grow a record of sounds.
class SilentAudio final : public AudioBackend {
 public:
  void PlayOneShot(const AudioSource&, const AudioClip&, std::string_view) override {}
};

void BM_HexStackFrameWhileDrawing(benchmark::State& state) {
  LevelOptions options;
  options.gridSizeX = 12;
  options.gridSizeY = 12;
  options.kinds[0].pieces = 4;
  HexStackLevel level(options);
  level.world.SetAudio(std::make_unique<SilentAudio>());
  level.RunUntil(4.3);  // the board has grown in and the opening is over

  // A snake through the board: every frame the pointer reaches the next stack of it, so the
  // line grows by one, and past the end it walks back, undoing one stack a frame.
  std::vector<glm::vec2> path;
  for (int y = 0; y < 12; ++y)
    for (int i = 0; i < 12; ++i)
      path.push_back(level.ScreenOf(level.StackAt(y % 2 ? 11 - i : i, y)));
  level.PressAt(path[0]);
  std::size_t at = 0;
  int direction = 1;
  for (auto _ : state) {
    if (at + 1 >= path.size()) direction = -1;
    if (at == 0) direction = 1;
    at = static_cast<std::size_t>(static_cast<int>(at) + direction);
    level.MoveAt(path[at]);
  }
  state.counters["line"] = static_cast<double>(level.matching().connectedObjects.size());
}
BENCHMARK(BM_HexStackFrameWhileDrawing)->Unit(benchmark::kMicrosecond);

// The same board with the pointer up: what the frame loop itself costs, for comparison.
void BM_HexStackIdleFrame(benchmark::State& state) {
  LevelOptions options;
  options.gridSizeX = 12;
  options.gridSizeY = 12;
  options.kinds[0].pieces = 4;
  HexStackLevel level(options);
  level.RunUntil(4.3);
  for (auto _ : state) level.world.Step(kDt);
}
BENCHMARK(BM_HexStackIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pieces::hexstack_test

BENCHMARK_MAIN();
