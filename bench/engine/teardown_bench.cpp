// Teardown and bookkeeping of the object layer, at n and 10n objects (n = 2,000): the
// per_object counter (CPU time per object touched) must stay flat, within 1.5x from n to
// 10n. At the end the ratios are printed.
//
//   BM_ReplaceScene_Roots: replacing a scene of n root objects (one behaviour each).
//   BM_ReplaceScene_RootsWithRoutines: the same, each behaviour running a routine.
//   BM_ReplaceScene_MovedColliders: n box colliders, each moved since the last query (so
//     waiting in the physics dirty list), then the scene is replaced.
//   BM_DestroyParentWithChildren: DestroyImmediate of a parent with n children.
//   BM_DestroyRootsInCreationOrder: Destroy of each of n roots, first to last, and the frame
//     end that carries it out.
//   BM_SetActiveFalse_WithRoutines: SetActive(false) on each of n objects running a routine.
//
// Only the teardown is timed; building the objects is not. The caches are emptied before
// each timed part: 2,000 objects fit in them and 20,000 do not, and with warm caches that
// alone raises the cost per object of the larger size two to three times on a busy machine,
// whatever the algorithm. Cold, both sizes pay the same memory cost per object, and what
// is left to compare is the work per object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/colliders.h"

namespace {

using namespace pieces;

constexpr int kSmall = 2000;
constexpr int kLarge = 10 * kSmall;
constexpr double kFrame = 1.0 / 60.0;

// Reads a buffer larger than the last-level cache, which evicts whatever the setup left.
void EmptyCaches() {
  static std::vector<std::uint64_t> buffer(std::size_t{96} << 20 >> 3, 1);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < buffer.size(); i += 8) sum += buffer[i];
  benchmark::DoNotOptimize(sum);
}

Routine Forever() {
  for (;;) co_await NextFrame();
}

// A behaviour that starts one endless routine as it wakes, if asked to.
class Looper final : public Component {
 public:
  explicit Looper(bool withRoutine = false) : withRoutine_(withRoutine) {}
  void Awake() override {
    if (withRoutine_) world().routines().Start(*this, Forever());
  }
  void Update() override {}

 private:
  bool withRoutine_;
};

// Moves its object in Start, so a collider on it waits in the dirty list at the teardown.
class Mover final : public Component {
 public:
  void Start() override { transform().SetPosition(transform().Position() + glm::vec3(0, 1, 0)); }
};

// Scene 0 is made by a function, scene 1 is empty: loading 1 tears scene 0 down.
class Scenes final : public SceneSource {
 public:
  std::function<void(Scene&)> build;
  int SceneCount() const override { return 2; }
  std::string SceneName(int index) const override { return "scene" + std::to_string(index); }
  bool Build(int index, Scene& scene) override {
    if (index == 0) build(scene);
    return true;
  }
};

void SetPerObject(benchmark::State& state, int n) {
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times loading the empty scene over a scene of n objects made by build, after a frame.
void TimeReplace(benchmark::State& state, const std::function<void(Scene&, int)>& build) {
  const int n = static_cast<int>(state.range(0));
  World world;
  Scenes scenes;
  scenes.build = [&](Scene& s) { build(s, n); };
  world.SetSceneSource(&scenes);
  for (auto _ : state) {
    state.PauseTiming();
    world.LoadSceneNow(0);
    world.Step(kFrame);  // Start runs (and moves colliders), as in a frame of play
    EmptyCaches();
    state.ResumeTiming();
    world.LoadSceneNow(1);
  }
  SetPerObject(state, n);
}

void BM_ReplaceScene_Roots(benchmark::State& state) {
  TimeReplace(state, [](Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.CreateGameObject("root")->AddComponent<Looper>();
  });
}

void BM_ReplaceScene_RootsWithRoutines(benchmark::State& state) {
  TimeReplace(state, [](Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.CreateGameObject("root")->AddComponent<Looper>(true);
  });
}

void BM_ReplaceScene_MovedColliders(benchmark::State& state) {
  TimeReplace(state, [](Scene& s, int n) {
    for (int i = 0; i < n; ++i) {
      GameObject* o = s.CreateGameObject("collider");
      o->transform().SetPosition(
          glm::vec3(static_cast<float>(i % 100) * 2.0f, 0.0f, static_cast<float>(i / 100) * 2.0f));
      o->AddComponent<BoxCollider>();
      o->AddComponent<Mover>();
    }
  });
}

void BM_DestroyParentWithChildren(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world;
  for (auto _ : state) {
    state.PauseTiming();
    world.Step(kFrame);  // the last iteration's bookkeeping is closed, as in play
    GameObject* parent = world.scene().CreateGameObject("parent");
    for (int i = 0; i < n; ++i)
      world.scene().CreateGameObject("child", &parent->transform())->AddComponent<Looper>();
    EmptyCaches();
    state.ResumeTiming();
    world.DestroyImmediate(parent);
  }
  SetPerObject(state, n);
}

void BM_DestroyRootsInCreationOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world;
  std::vector<GameObject*> objects;
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    for (int i = 0; i < n; ++i) {
      objects.push_back(world.scene().CreateGameObject("root"));
      objects.back()->AddComponent<Looper>();
    }
    EmptyCaches();
    state.ResumeTiming();
    for (GameObject* o : objects) world.Destroy(o);
    world.Step(kFrame);
  }
  SetPerObject(state, n);
}

void BM_SetActiveFalse_WithRoutines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world;
  std::vector<GameObject*> objects;
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    for (int i = 0; i < n; ++i) {
      GameObject* o = world.scene().CreateGameObject("looper");
      o->AddComponent<Looper>(true);
      objects.push_back(o);
    }
    EmptyCaches();
    state.ResumeTiming();
    for (GameObject* o : objects) o->SetActive(false);
    state.PauseTiming();
    for (GameObject* o : objects) world.DestroyImmediate(o);
    world.Step(kFrame);  // lets the scheduler drop the ended routines
    state.ResumeTiming();
  }
  if (world.routines().Count() != 0) state.SkipWithError("routines outlived their objects");
  SetPerObject(state, n);
}

// Each size runs a fixed number of times: emptying the caches costs more than a small
// teardown, so letting the library choose would spend most of the run on it.
#define PIECES_TEARDOWN_BENCHMARK(fn)                                         \
  BENCHMARK(fn)->Arg(kSmall)->Iterations(200)->Unit(benchmark::kMicrosecond); \
  BENCHMARK(fn)->Arg(kLarge)->Iterations(40)->Unit(benchmark::kMicrosecond)

PIECES_TEARDOWN_BENCHMARK(BM_ReplaceScene_Roots);
PIECES_TEARDOWN_BENCHMARK(BM_ReplaceScene_RootsWithRoutines);
PIECES_TEARDOWN_BENCHMARK(BM_ReplaceScene_MovedColliders);
PIECES_TEARDOWN_BENCHMARK(BM_DestroyParentWithChildren);
PIECES_TEARDOWN_BENCHMARK(BM_DestroyRootsInCreationOrder);
PIECES_TEARDOWN_BENCHMARK(BM_SetActiveFalse_WithRoutines);

// Prints the results as usual and, at the end, the per-object cost at 10n against n.
class FlatnessReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("per_object");
      if (it == run.counters.end()) continue;
      // "BM_X/2000/iterations:200" -> BM_X, 2000
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      perObject_[name.substr(0, slash)][std::stoi(name.substr(slash + 1))] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nper object, n = %d and 10n = %d; flat: 10n within 1.5x of n\n", kSmall, kLarge);
    for (const auto& [base, sizes] : perObject_) {
      const auto small = sizes.find(kSmall);
      const auto large = sizes.find(kLarge);
      if (small == sizes.end() || large == sizes.end()) continue;
      const double ratio = large->second / small->second;
      std::printf("  %-36s %8.1f ns  %8.1f ns  %.2fx %s\n", base.c_str(), small->second * 1e9,
                  large->second * 1e9, ratio, ratio <= 1.5 ? "flat" : "NOT FLAT");
    }
  }

 private:
  std::map<std::string, std::map<int, double>> perObject_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FlatnessReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
