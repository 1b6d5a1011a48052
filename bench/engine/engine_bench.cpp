// Engine core benchmarks.
//
//   BM_TweenStep_Pieces / BM_TweenStep_Tweeny: one frame's step of 10,000 float tweens
//     (slider values), ours through TweenSystem::Advance, tweeny's through tween::step; the
//     per_tween_step counter is the cost of one tween advancing one frame. At the end the
//     ratio is printed; ours must be at least 2.5 times faster.
//   BM_TweenCreate_Allocations: heap allocations per tween made once the pool is warm
//     (global operator new is counted in this binary); must be 0.
//   BM_WorldStep_IdleComponents: one World::Step with 1,000 components whose Update is empty.
//   BM_WorldStep_StepLessComponents: one World::Step with 1,000 and 100,000 objects whose
//     components have no Update or LateUpdate (data, and one that only starts): the same.
//   BM_TweenRewind / BM_TweenKillByTarget / BM_TweenKillByHandle: one Rewind(target),
//     Kill(target) or Tween::Kill among 1,000 and 10,000 other running tweens; per_call_ns is
//     the cost of one call. At the end the cost at 10,000 against 1,000 is printed; it must
//     stay within 1.5 times (a call touches the target's tweens, not every tween).
//   BM_Tween<Kind>_Pieces / _Tweeny / _Plain (tween_kinds_bench.cpp): one frame's step of
//     N tweens of each kind the games animate, ours, tweeny's and a hand-written struct's.
//     At the end a table gives tweeny / ours (at least 3x) and ours / hand-written (the
//     aim: within 1.5x) per kind and count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>  // before tweeny: g++ 12 needs it for tweeny's fixed-width types
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <tweeny/tweeny.h>

#include "allocation_count.h"
#include "engine/core/reflect.h"
#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------- allocation counter
// The replacements below pair malloc with free by design; GCC sees the inlined pair of a
// new-expression and free() and warns of a mismatch that is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

std::uint64_t pieces::bench::AllocationCount() {
  return g_allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

using namespace pieces;

constexpr int kTweens = 10000;
constexpr double kFrame = 1.0 / 120.0;

// 10,000 objects with a slider each, in one world.
struct SliderScene {
  World world;
  std::vector<Slider*> sliders;
  explicit SliderScene(int count = kTweens) {
    sliders.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      sliders.push_back(world.scene().CreateGameObject("s")->AddComponent<Slider>());
  }
};

void SetPerTweenStep(benchmark::State& state, int count) {
  state.SetItemsProcessed(state.iterations() * count);
  // Seconds per tween-step (the console shows it scaled, e.g. "4.1n").
  state.counters["per_tween_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TweenStep_Pieces(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SliderScene scene(count);
  TweenSystem& tweens = scene.world.tweens();
  // Long enough never to finish while measured; the default out-quad ease, as tweeny's below.
  for (int i = 0; i < count; ++i) {
    scene.sliders[static_cast<std::size_t>(i)]->value = 0.0f;
    tweens.SliderValue(*scene.sliders[static_cast<std::size_t>(i)], 1.0f, 1.0e6f);
  }
  std::uint64_t frame = 1;
  tweens.Advance(kFrame, frame);  // reads the start values
  const std::uint64_t allocationsBefore = g_allocations.load();
  for (auto _ : state) {
    tweens.Advance(kFrame, ++frame);
    benchmark::DoNotOptimize(scene.sliders.back()->value);
  }
  const std::uint64_t allocations = g_allocations.load() - allocationsBefore;
  if (tweens.ActiveCount() != static_cast<std::size_t>(count))
    state.SkipWithError("tweens finished while measured");
  SetPerTweenStep(state, count);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TweenStep_Pieces)->Arg(1000)->Arg(kTweens)->Unit(benchmark::kMicrosecond);

void BM_TweenStep_Tweeny(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SliderScene scene(count);  // the same targets, written the same way
  // tweeny's durations are 16-bit time units: the longest one, stepped one unit a frame.
  constexpr std::uint16_t kUnits = 65535;
  std::vector<tweeny::tween<float>> tweens;
  tweens.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    tweens.push_back(tweeny::from(0.0f).to(1.0f).during(kUnits).via(tweeny::easing::quadraticOut));
  std::uint32_t steps = 0;
  for (auto _ : state) {
    if (++steps >= kUnits - 1) {  // never let them finish: a finished tween does less work
      state.PauseTiming();
      for (auto& t : tweens) t.seek(0);
      steps = 1;
      state.ResumeTiming();
    }
    for (std::size_t i = 0; i < tweens.size(); ++i)
      scene.sliders[i]->value = tweens[i].step(static_cast<std::int32_t>(1));
    benchmark::DoNotOptimize(scene.sliders.back()->value);
  }
  SetPerTweenStep(state, count);
}
BENCHMARK(BM_TweenStep_Tweeny)->Arg(1000)->Arg(kTweens)->Unit(benchmark::kMicrosecond);

// Heap allocations per tween made, once the pool has grown: single tweens with completion
// actions, delays and eases, and sequences with items, joins, intervals and callbacks.
void BM_TweenCreate_Allocations(benchmark::State& state) {
  SliderScene scene;
  TweenSystem& tweens = scene.world.tweens();
  int completions = 0;
  auto makeBatch = [&] {
    for (int i = 0; i < kTweens; ++i) {
      Slider& s = *scene.sliders[static_cast<std::size_t>(i)];
      if (i % 10 == 0) {
        Slider& other = *scene.sliders[static_cast<std::size_t>((i + 1) % kTweens)];
        tweens.NewSequence()
            .Append(tweens.SliderValue(s, 1.0f, 0.05f))
            .Join(tweens.SliderValue(other, 0.5f, 0.02f))
            .AppendInterval(0.01f)
            .AppendCallback([&completions] { ++completions; })
            .OnComplete([&completions] { ++completions; });
      } else {
        tweens.SliderValue(s, 1.0f, 0.05f)
            .SetDelay(0.01f)
            .SetEase(Ease::OutBack)
            .OnComplete([&completions, &s] { completions += s.value > 0.5f; });
      }
    }
  };
  std::uint64_t frame = 0;
  auto runOut = [&] {
    while (tweens.ActiveCount() > 0) tweens.Advance(kFrame, ++frame);
  };
  makeBatch();  // warm-up: the pool, the active list and the sequence records grow once
  runOut();
  std::uint64_t allocations = 0, made = 0;
  for (auto _ : state) {
    const std::uint64_t before = g_allocations.load();
    makeBatch();
    allocations += g_allocations.load() - before;
    made += kTweens;
    state.PauseTiming();
    runOut();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(completions);
  state.counters["allocs_per_tween"] = static_cast<double>(allocations) / static_cast<double>(made);
  state.counters["per_tween_made"] = benchmark::Counter(
      static_cast<double>(made), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenCreate_Allocations)->Unit(benchmark::kMicrosecond)->Iterations(50);

// Ends tweens of kEndBatch objects, each with a running move and scale, among `others`
// running slider tweens on other objects: the time of the kEndBatch calls alone (manual
// time), per call. Between batches (not timed) every object gets its two tweens again and a
// frame runs, which starts them and drops the ended ones from the list.
enum class EndBy { Rewind, KillByTarget, KillByHandle };
constexpr int kEndBatch = 256;

void TweenEnd(benchmark::State& state, EndBy by) {
  const int others = static_cast<int>(state.range(0));
  SliderScene scene(others);
  TweenSystem& tweens = scene.world.tweens();
  for (Slider* s : scene.sliders) tweens.SliderValue(*s, 1.0f, 1.0e6f);
  std::vector<Transform*> batch;
  for (int i = 0; i < kEndBatch; ++i)
    batch.push_back(&scene.world.scene().CreateGameObject("b")->transform());
  std::vector<Tween> handles;
  std::uint64_t frame = 0;
  auto refill = [&] {
    handles.clear();
    for (Transform* t : batch) {
      handles.push_back(tweens.Move(*t, {1.0f, 2.0f, 3.0f}, 1.0e6f));
      handles.push_back(tweens.Scale(*t, {2.0f, 2.0f, 2.0f}, 1.0e6f));
    }
    tweens.Advance(kFrame, ++frame);
  };
  refill();
  double seconds = 0.0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    switch (by) {
      case EndBy::Rewind:
        for (Transform* t : batch) tweens.Rewind(*t);
        break;
      case EndBy::KillByTarget:
        for (Transform* t : batch) tweens.Kill(*t);
        break;
      case EndBy::KillByHandle:
        for (Tween& h : handles) h.Kill();
        break;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    calls += by == EndBy::KillByHandle ? handles.size() : batch.size();
    if (tweens.CountFor(*batch.front()) != 0) state.SkipWithError("a target's tweens ran on");
    refill();
  }
  if (tweens.ActiveCount() != static_cast<std::size_t>(others + 2 * kEndBatch))
    state.SkipWithError("tweens finished while measured");
  state.counters["per_call_ns"] = seconds * 1e9 / static_cast<double>(calls);
}
void BM_TweenRewind(benchmark::State& state) {
  TweenEnd(state, EndBy::Rewind);
}
void BM_TweenKillByTarget(benchmark::State& state) {
  TweenEnd(state, EndBy::KillByTarget);
}
void BM_TweenKillByHandle(benchmark::State& state) {
  TweenEnd(state, EndBy::KillByHandle);
}
BENCHMARK(BM_TweenRewind)->Arg(1000)->Arg(kTweens)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenKillByTarget)
    ->Arg(1000)
    ->Arg(kTweens)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenKillByHandle)
    ->Arg(1000)
    ->Arg(kTweens)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

class Idle final : public Component {
 public:
  void Update() override {}
};

void BM_WorldStep_IdleComponents(benchmark::State& state) {
  World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.scene().CreateGameObject("idle")->AddComponent<Idle>();
  world.Step(kFrame);  // Start runs once
  for (auto _ : state) world.Step(kFrame);
  state.counters["per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldStep_IdleComponents)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Data and behaviour that only starts (a tile's kind, a stack laying out its slots): once
// started, the frame never visits them, so a frame costs the same with 1,000 or 100,000.
class DataOnly final : public Component {
 public:
  std::string kind;
  static void Reflect(TypeBuilder<DataOnly>& t) { t.Field("kind", &DataOnly::kind); }
};
class StartsOnly final : public Component {
 public:
  int slots = 0;
  void Start() override { ++slots; }
  static void Reflect(TypeBuilder<StartsOnly>& t) { t.Field("slots", &StartsOnly::slots); }
};

void BM_WorldStep_StepLessComponents(benchmark::State& state) {
  ComponentRegistry::Register<DataOnly>("Bench.DataOnly");
  ComponentRegistry::Register<StartsOnly>("Bench.StartsOnly");
  World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    GameObject* o = world.scene().CreateGameObject("piece");
    o->AddComponent<DataOnly>();
    o->AddComponent<StartsOnly>();
  }
  world.Step(kFrame);  // Start runs once
  for (auto _ : state) world.Step(kFrame);
  state.counters["components"] = 2.0 * n;
}
BENCHMARK(BM_WorldStep_StepLessComponents)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Prints the results as usual and, at the end, ours against tweeny per tween-step.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions, the fastest repetition of each: on a shared machine the
    // others measure the neighbours as well.
    const auto keep = [](std::map<std::string, double>& into, const std::string& name, double v,
                         bool least) {
      const auto [it, made] = into.emplace(name, v);
      if (!made) it->second = least ? std::min(it->second, v) : std::max(it->second, v);
    };
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      for (const auto& [counter, value] : run.counters) {
        if (counter == "per_tween_step") keep(perStep_, name, value.value, true);
        if (counter == "per_call_ns") keep(perCall_, name, value.value, true);
        if (counter == "allocs_per_frame" || counter == "allocs_per_tween")
          keep(allocations_, name, value.value, false);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The target is met at 10,000; 1,000 (everything in cache) is shown alongside.
    for (const int count : {1000, kTweens}) {
      const auto ours = perStep_.find("BM_TweenStep_Pieces/" + std::to_string(count));
      const auto theirs = perStep_.find("BM_TweenStep_Tweeny/" + std::to_string(count));
      if (ours == perStep_.end() || theirs == perStep_.end()) continue;
      const double ratio = theirs->second / ours->second;
      std::printf(
          "\nper tween-step, %d tweens: pieces %.2f ns, tweeny %.2f ns: pieces is %.2fx faster "
          "(%s 2.5x)\n",
          count, ours->second * 1e9, theirs->second * 1e9, ratio, ratio >= 2.5 ? "meets" : "BELOW");
    }
    PrintKinds();
    for (const char* name : {"BM_TweenRewind", "BM_TweenKillByTarget", "BM_TweenKillByHandle"}) {
      const std::string base = name;
      const auto small = perCall_.find(base + "/1000/manual_time");
      const auto large = perCall_.find(base + "/" + std::to_string(kTweens) + "/manual_time");
      if (small == perCall_.end() || large == perCall_.end()) continue;
      const double ratio = large->second / small->second;
      std::printf("%s per call: %.1f ns among 1000 tweens, %.1f ns among %d: %.2fx (%s 1.5x)\n",
                  name, small->second, large->second, kTweens, ratio,
                  ratio <= 1.5 ? "within" : "ABOVE");
    }
  }

 private:
  // "BM_Tween<Kind>_<Pieces|Tweeny|Plain>/<count>" rows, one line per kind and count.
  void PrintKinds() const {
    struct Row {
      double ours = 0.0, tweeny = 0.0, plain = 0.0, allocations = 0.0;
    };
    std::map<std::pair<std::string, int>, Row> rows;
    for (const auto& [name, seconds] : perStep_) {
      const std::size_t slash = name.find('/');
      const std::size_t underscore = name.rfind('_', slash);
      if (name.rfind("BM_Tween", 0) != 0 || slash == std::string::npos ||
          underscore == std::string::npos || underscore < 8)
        continue;
      const std::string kind = name.substr(8, underscore - 8);
      const std::string impl = name.substr(underscore + 1, slash - underscore - 1);
      const std::pair<std::string, int> key{kind, std::atoi(name.c_str() + slash + 1)};
      Row& row = rows[key];
      if (impl == "Pieces") {
        row.ours = seconds;
        // Heap allocations of ours, per frame while measured and per tween of a warm batch
        // (the larger count): both must be 0.
        const auto allocations = allocations_.find(name);
        if (allocations != allocations_.end()) row.allocations = allocations->second;
      } else if (impl == "Tweeny") {
        row.tweeny = seconds;
      } else if (impl == "Plain") {
        row.plain = seconds;
      }
    }
    std::printf("\n%-26s %7s %10s %10s %10s %14s %14s %7s\n", "kind", "tweens", "ours ns",
                "tweeny ns", "plain ns", "tweeny/ours", "ours/plain", "allocs");
    for (const auto& [key, row] : rows) {
      if (row.ours <= 0.0 || row.plain <= 0.0) continue;  // the slider step above has no plain
      const double fromTweeny = row.tweeny > 0.0 ? row.tweeny / row.ours : 0.0;
      const double toPlain = row.ours / row.plain;
      std::printf("%-26s %7d %10.2f %10.2f %10.2f %8.2fx %-5s %8.2fx %-5s %7g\n", key.first.c_str(),
                  key.second, row.ours * 1e9, row.tweeny * 1e9, row.plain * 1e9, fromTweeny,
                  fromTweeny >= 3.0 ? "meets" : "BELOW", toPlain,
                  toPlain <= 1.5 ? "meets" : "above", row.allocations);
    }
  }

  std::map<std::string, double> perStep_;
  std::map<std::string, double> perCall_;
  std::map<std::string, double> allocations_;  // a benchmark's larger count of allocations
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
namespace {
// The floor of any tween-step here: writing each slider's value, nothing else.
void BM_TweenStep_WriteOnlyFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SliderScene scene(count);
  float v = 0.0f;
  for (auto _ : state) {
    v += 1e-6f;
    for (Slider* s : scene.sliders) s->value = v;
    benchmark::ClobberMemory();
  }
  SetPerTweenStep(state, count);
}
BENCHMARK(BM_TweenStep_WriteOnlyFloor)->Arg(1000)->Arg(kTweens)->Unit(benchmark::kMicrosecond);
}  // namespace
