// One frame's step of N running tweens of each kind the games animate, three ways on the
// same work (the same targets, start and end values, ease and the same write of the target
// through its API):
//
//   BM_Tween<Kind>_Pieces/N  TweenSystem::Advance over N tweens of the kind;
//   BM_Tween<Kind>_Tweeny/N  N tweeny tweens of the same value kind (three floats for a
//                            position, an Euler rotation or a scale; the four components of
//                            the rotation for the shortest-way rotate, which tweeny
//                            interpolates linearly, less work than our slerp), stepped with
//                            tween::step, each result written into the target;
//   BM_Tween<Kind>_Plain/N   a plain hand-written tween struct per target (start, end,
//                            duration, ease, the target), stepped in a loop: the floor.
//
// per_tween_step is the cost of one tween advancing one frame. The tweens are long and
// are measured from about a third of the way on, with durations staggered over the tweens,
// so that every kind is sampled mid-way (a punch's swing, a jump's arc, a turn) rather than
// at its first frames. Ours also count heap allocations: per frame while measured, and per
// tween over a whole warm batch (made, run, completed) before it. The transforms are
// scene roots unless the name says "Parented": then each is the child of one of 16 parents
// placed, turned and scaled (and still), and the world-space kinds convert through the
// parent's pose.
// The table of the ratios is printed at the end (engine_bench.cpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>  // before tweeny: g++ 12 needs it for tweeny's fixed-width types
#include <string>
#include <vector>

#include <tweeny/tweeny.h>

#include "allocation_count.h"
#include "engine/core/world.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace pieces::bench {
namespace {

constexpr double kFrame = 1.0 / 120.0;
// Long enough never to end while measured (a benchmark runs some 10^5 frames, about
// 10^3 s); staggered by eighths.
constexpr double kLong = 1.0e4;
constexpr double kStartAt = 0.3;  // the fraction of the way at which measuring begins
constexpr float kJumpPower = 2.0f;
constexpr int kJumps = 1;
constexpr float kPunch = 0.2f;
constexpr int kVibrato = 10;
constexpr float kElasticity = 1.0f;
constexpr float kPi = 3.14159265358979f;
constexpr int kParents = 16;

float DurationOf(int i) {
  return static_cast<float>(kLong * (1.0 + static_cast<double>(i % 8) * 0.125));
}

// The shapes of the work, per tween i: start values as the target has them, end values.
glm::vec3 StartPosition(int i) {
  return {static_cast<float>(i % 97) * 0.1f, static_cast<float>(i % 89) * 0.05f,
          static_cast<float>(i % 83) * 0.2f};
}
glm::vec3 EndPosition(int i) {
  return StartPosition(i) + glm::vec3(1.0f, 2.0f, -1.5f);
}
glm::vec3 StartEulerFast(int i) {
  return {static_cast<float>(i % 7) * 5.0f, static_cast<float>(i % 11) * 10.0f, 0.0f};
}
glm::vec3 EndEulerFast(int i) {
  return {20.0f, 140.0f + static_cast<float>(i % 5), 10.0f};
}
// The games turn about one axis through a whole turn (0,360,0), from where the piece is.
glm::vec3 StartEulerTurn(int i) {
  return {0.0f, static_cast<float>(i % 36) * 10.0f, 0.0f};
}
glm::vec3 EndEulerTurn(int) {
  return {0.0f, 360.0f, 0.0f};
}
glm::vec3 StartScale(int i) {
  return glm::vec3(1.0f + static_cast<float>(i % 5) * 0.1f);
}
glm::vec3 EndScale(int) {
  return glm::vec3(0.0f);
}
float StartFloat(int i) {
  return static_cast<float>(i % 10) * 0.05f;
}
float EndFloat(int) {
  return 1.0f;
}

// The default ease of ours, written as a plain tween would: inline for out-quad.
inline float PlainEase(Ease ease, float t) {
  return ease == Ease::OutQuad ? t * (2.0f - t) : Evaluate(ease, t);
}
float JumpArc(float e, const glm::vec3& from, const glm::vec3& to, float power, int count,
              glm::vec3& p) {
  p = glm::mix(from, to, e);
  if (count > 0) {
    const float hops = static_cast<float>(count);
    const float u = std::clamp(e * hops, 0.0f, hops);
    const float hop = std::min(std::floor(u), hops - 1.0f);
    const float phase = u - hop;
    p.y += power * 4.0f * phase * (1.0f - phase);
  }
  return p.y;
}
float PunchCurve(float t, int vibrato, float elasticity) {
  float s = std::sin(t * kPi * static_cast<float>(std::max(vibrato, 1)));
  if (s < 0.0f) s *= std::clamp(elasticity, 0.0f, 1.0f);
  return s * (1.0f - t);
}

// tweeny's easings for the two kinds it has no curve of: the same out-quad time, then the
// arc on the way up and the punch's swing about the start.
float TweenyJumpY(float p, float start, float end) {
  const float e = p * (2.0f - p);
  glm::vec3 out;
  return JumpArc(e, glm::vec3(0.0f, start, 0.0f), glm::vec3(0.0f, end, 0.0f), kJumpPower, kJumps,
                 out);
}
float TweenyPunch(float p, float start, float) {
  const float e = p * (2.0f - p);
  return start + kPunch * PunchCurve(e, kVibrato, kElasticity);
}

// ---------------------------------------------------------------- the scene

enum class Kind {
  Move,
  Jump,
  Rotate,
  RotateBeyond360,
  Scale,
  PunchScale,
  Fade,
  AnchorPosX,
  Slider
};

bool IsTransformKind(Kind kind) {
  return kind != Kind::Fade && kind != Kind::AnchorPosX && kind != Kind::Slider;
}

// N targets of the kind, each with its start value, in one world.
struct KindScene {
  World world;
  std::vector<Transform*> transforms;
  std::vector<CanvasGroup*> groups;
  std::vector<RectTransform*> rects;
  std::vector<Slider*> sliders;

  KindScene(Kind kind, int count, bool parented) {
    std::vector<Transform*> parents;
    if (parented) {
      for (int p = 0; p < kParents; ++p) {
        Transform& t = world.scene().CreateGameObject("parent")->transform();
        t.SetPosition({static_cast<float>(p), 0.5f, -2.0f});
        t.SetEulerAngles({0.0f, static_cast<float>(p) * 20.0f, 5.0f});
        t.SetLocalScale(glm::vec3(1.5f));
        parents.push_back(&t);
      }
    }
    for (int i = 0; i < count; ++i) {
      GameObject* o = world.scene().CreateGameObject("target");
      if (parented) o->transform().SetParent(parents[static_cast<std::size_t>(i % kParents)]);
      Reset(kind, i, *o);
    }
  }

  void Reset(Kind kind, int i, GameObject& o) {
    switch (kind) {
      case Kind::Fade:
        groups.push_back(o.AddComponent<CanvasGroup>());
        break;
      case Kind::AnchorPosX:
        rects.push_back(o.AddComponent<RectTransform>());
        break;
      case Kind::Slider:
        sliders.push_back(o.AddComponent<Slider>());
        break;
      default:
        transforms.push_back(&o.transform());
        break;
    }
    SetStart(kind, i);
  }

  // Gives target i its start value.
  void SetStart(Kind kind, int i) {
    const auto at = static_cast<std::size_t>(i);
    switch (kind) {
      case Kind::Move:
      case Kind::Jump:
        transforms[at]->SetPosition(StartPosition(i));
        break;
      case Kind::Rotate:
        transforms[at]->SetEulerAngles(StartEulerFast(i));
        break;
      case Kind::RotateBeyond360:
        transforms[at]->SetEulerAngles(StartEulerTurn(i));
        break;
      case Kind::Scale:
      case Kind::PunchScale:
        transforms[at]->SetLocalScale(StartScale(i));
        break;
      case Kind::Fade:
        groups[at]->alpha = StartFloat(i);
        break;
      case Kind::AnchorPosX:
        rects[at]->anchoredPosition.x = StartFloat(i);
        break;
      case Kind::Slider:
        sliders[at]->value = StartFloat(i);
        break;
    }
  }

  // Makes tween i of the kind in ours.
  void Start(Kind kind, int i, float duration) {
    TweenSystem& tweens = world.tweens();
    const auto at = static_cast<std::size_t>(i);
    switch (kind) {
      case Kind::Move:
        tweens.Move(*transforms[at], EndPosition(i), duration);
        break;
      case Kind::Jump:
        tweens.Jump(*transforms[at], EndPosition(i), kJumpPower, kJumps, duration);
        break;
      case Kind::Rotate:
        tweens.Rotate(*transforms[at], EndEulerFast(i), duration, RotateMode::Fast);
        break;
      case Kind::RotateBeyond360:
        tweens.Rotate(*transforms[at], EndEulerTurn(i), duration, RotateMode::FastBeyond360);
        break;
      case Kind::Scale:
        tweens.Scale(*transforms[at], EndScale(i), duration);
        break;
      case Kind::PunchScale:
        tweens.PunchScale(*transforms[at], glm::vec3(kPunch), duration, kVibrato, kElasticity);
        break;
      case Kind::Fade:
        tweens.Fade(*groups[at], EndFloat(i), duration);
        break;
      case Kind::AnchorPosX:
        tweens.AnchorPosX(*rects[at], EndFloat(i), duration);
        break;
      case Kind::Slider:
        tweens.SliderValue(*sliders[at], EndFloat(i), duration);
        break;
    }
  }
};

void SetPerTweenStep(benchmark::State& state, int count) {
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_tween_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- ours

void Pieces(benchmark::State& state, Kind kind, bool parented) {
  const int count = static_cast<int>(state.range(0));
  KindScene scene(kind, count, parented);
  TweenSystem& tweens = scene.world.tweens();
  std::uint64_t frame = 0;
  // A batch of short tweens made, run and completed, twice: the allocations of the second,
  // once the pool has grown, count per tween. Then the targets are put back to their starts.
  std::uint64_t warmAllocations = 0;
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t before = AllocationCount();
    for (int i = 0; i < count; ++i) scene.Start(kind, i, 0.05f + 0.01f * static_cast<float>(i % 3));
    while (tweens.ActiveCount() > 0) tweens.Advance(kFrame, ++frame);
    warmAllocations = AllocationCount() - before;
  }
  for (int i = 0; i < count; ++i) scene.SetStart(kind, i);
  for (int i = 0; i < count; ++i) scene.Start(kind, i, DurationOf(i));
  tweens.Advance(kFrame, ++frame);  // reads the start values
  tweens.Advance(kLong * kStartAt, ++frame);
  const std::uint64_t allocationsBefore = AllocationCount();
  for (auto _ : state) {
    tweens.Advance(kFrame, ++frame);
    benchmark::ClobberMemory();
  }
  const std::uint64_t allocations = AllocationCount() - allocationsBefore;
  if (tweens.ActiveCount() != static_cast<std::size_t>(count))
    state.SkipWithError("tweens finished while measured");
  SetPerTweenStep(state, count);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["allocs_per_tween"] =
      static_cast<double>(warmAllocations) / static_cast<double>(count);
}

// ---------------------------------------------------------------- tweeny

// tweeny's durations are 16-bit time units: the longest, stepped one unit a frame from a
// third of the way, and put back there before it ends (a finished tween does less work).
constexpr std::uint16_t kUnits = 65535;
constexpr std::uint32_t kTweenySteps = 40000;

template <class TweenT, class Write>
void RunTweeny(benchmark::State& state, std::vector<TweenT>& tweens, Write write) {
  for (auto& t : tweens) t.seek(static_cast<float>(kStartAt));
  std::uint32_t steps = 0;
  for (auto _ : state) {
    if (++steps >= kTweenySteps) {
      state.PauseTiming();
      for (auto& t : tweens) t.seek(static_cast<float>(kStartAt));
      steps = 1;
      state.ResumeTiming();
    }
    for (std::size_t i = 0; i < tweens.size(); ++i) write(i, tweens[i].step(std::int32_t{1}));
    benchmark::ClobberMemory();
  }
}

using Tweeny1 = tweeny::tween<float>;
using Tweeny3 = tweeny::tween<float, float, float>;
using Tweeny4 = tweeny::tween<float, float, float, float>;

Tweeny3 Make3(const glm::vec3& a, const glm::vec3& b) {
  return tweeny::from(a.x, a.y, a.z)
      .to(b.x, b.y, b.z)
      .during(kUnits)
      .via(tweeny::easing::quadraticOut);
}

void Tweeny(benchmark::State& state, Kind kind, bool parented) {
  const int count = static_cast<int>(state.range(0));
  KindScene scene(kind, count, parented);
  auto& ts = scene.transforms;
  std::vector<Tweeny1> ones;
  std::vector<Tweeny3> threes;
  std::vector<Tweeny4> fours;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    switch (kind) {
      case Kind::Move:
        threes.push_back(Make3(ts[at]->Position(), EndPosition(i)));
        break;
      case Kind::Jump: {
        const glm::vec3 a = ts[at]->Position(), b = EndPosition(i);
        threes.push_back(
            tweeny::from(a.x, a.y, a.z)
                .to(b.x, b.y, b.z)
                .during(kUnits)
                .via(tweeny::easing::quadraticOut, TweenyJumpY, tweeny::easing::quadraticOut));
        break;
      }
      case Kind::Rotate: {
        const glm::quat a = ts[at]->Rotation(), b = EulerToQuat(EndEulerFast(i));
        fours.push_back(tweeny::from(a.w, a.x, a.y, a.z)
                            .to(b.w, b.x, b.y, b.z)
                            .during(kUnits)
                            .via(tweeny::easing::quadraticOut));
        break;
      }
      case Kind::RotateBeyond360:
        threes.push_back(Make3(ts[at]->EulerAngles(), EndEulerTurn(i)));
        break;
      case Kind::Scale:
        threes.push_back(Make3(ts[at]->LocalScale(), EndScale(i)));
        break;
      case Kind::PunchScale: {
        const glm::vec3 a = ts[at]->LocalScale();
        threes.push_back(
            tweeny::from(a.x, a.y, a.z).to(a.x, a.y, a.z).during(kUnits).via(TweenyPunch));
        break;
      }
      case Kind::Fade:
        ones.push_back(tweeny::from(scene.groups[at]->alpha)
                           .to(EndFloat(i))
                           .during(kUnits)
                           .via(tweeny::easing::quadraticOut));
        break;
      case Kind::AnchorPosX:
        ones.push_back(tweeny::from(scene.rects[at]->anchoredPosition.x)
                           .to(EndFloat(i))
                           .during(kUnits)
                           .via(tweeny::easing::quadraticOut));
        break;
      case Kind::Slider:
        ones.push_back(tweeny::from(scene.sliders[at]->value)
                           .to(EndFloat(i))
                           .during(kUnits)
                           .via(tweeny::easing::quadraticOut));
        break;
    }
  }
  const auto vec = [](const std::array<float, 3>& v) { return glm::vec3(v[0], v[1], v[2]); };
  switch (kind) {
    case Kind::Move:
    case Kind::Jump:
      RunTweeny(state, threes, [&](std::size_t i, const auto& v) { ts[i]->SetPosition(vec(v)); });
      break;
    case Kind::Rotate:
      RunTweeny(state, fours, [&](std::size_t i, const auto& v) {
        ts[i]->SetRotation(glm::quat(v[0], v[1], v[2], v[3]));
      });
      break;
    case Kind::RotateBeyond360:
      RunTweeny(state, threes,
                [&](std::size_t i, const auto& v) { ts[i]->SetEulerAngles(vec(v)); });
      break;
    case Kind::Scale:
    case Kind::PunchScale:
      RunTweeny(state, threes, [&](std::size_t i, const auto& v) { ts[i]->SetLocalScale(vec(v)); });
      break;
    case Kind::Fade:
      RunTweeny(state, ones, [&](std::size_t i, const auto& v) { scene.groups[i]->alpha = v; });
      break;
    case Kind::AnchorPosX:
      RunTweeny(state, ones,
                [&](std::size_t i, const auto& v) { scene.rects[i]->anchoredPosition.x = v; });
      break;
    case Kind::Slider:
      RunTweeny(state, ones, [&](std::size_t i, const auto& v) { scene.sliders[i]->value = v; });
      break;
  }
  SetPerTweenStep(state, count);
}

// ---------------------------------------------------------------- hand-written

// What a tween of one kind needs and no more: start, end, duration, ease, elapsed time and
// the target, stepped by a loop over a vector of them.
struct PlainTween {
  Transform* transform = nullptr;
  float* value = nullptr;  // the one-value kinds' target field
  glm::vec3 from{0.0f};
  glm::vec3 to{0.0f};
  glm::quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat toRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float duration = 1.0f;
  double elapsed = 0.0;
  Ease ease = Ease::OutQuad;
  bool done = false;
};

template <Kind K>
void WritePlain(PlainTween& p, float e) {
  if constexpr (K == Kind::Move) {
    p.transform->SetPosition(glm::mix(p.from, p.to, e));
  } else if constexpr (K == Kind::Jump) {
    glm::vec3 out;
    JumpArc(e, p.from, p.to, kJumpPower, kJumps, out);
    p.transform->SetPosition(out);
  } else if constexpr (K == Kind::Rotate) {
    p.transform->SetRotation(glm::slerp(p.fromRotation, p.toRotation, e));
  } else if constexpr (K == Kind::RotateBeyond360) {
    p.transform->SetEulerAngles(glm::mix(p.from, p.to, e));
  } else if constexpr (K == Kind::Scale) {
    p.transform->SetLocalScale(glm::mix(p.from, p.to, e));
  } else if constexpr (K == Kind::PunchScale) {
    p.transform->SetLocalScale(p.from + glm::vec3(kPunch) * PunchCurve(e, kVibrato, kElasticity));
  } else {
    *p.value = p.from.x + (p.to.x - p.from.x) * e;
  }
}

template <Kind K>
void StepPlain(std::vector<PlainTween>& tweens, double dt) {
  for (PlainTween& p : tweens) {
    if (p.done) continue;
    p.elapsed += dt;
    if (p.elapsed >= static_cast<double>(p.duration)) {
      WritePlain<K>(p, 1.0f);
      p.done = true;
      continue;
    }
    WritePlain<K>(p, PlainEase(p.ease, static_cast<float>(p.elapsed) / p.duration));
  }
}

template <Kind K>
void Plain(benchmark::State& state, bool parented) {
  const int count = static_cast<int>(state.range(0));
  KindScene scene(K, count, parented);
  std::vector<PlainTween> tweens(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    PlainTween& p = tweens[at];
    p.duration = DurationOf(i);
    p.elapsed = static_cast<double>(p.duration) * kStartAt;
    if (IsTransformKind(K)) p.transform = scene.transforms[at];
    switch (K) {
      case Kind::Move:
      case Kind::Jump:
        p.from = p.transform->Position();
        p.to = EndPosition(i);
        break;
      case Kind::Rotate:
        p.fromRotation = p.transform->Rotation();
        p.toRotation = EulerToQuat(EndEulerFast(i));
        break;
      case Kind::RotateBeyond360:
        p.from = p.transform->EulerAngles();
        p.to = EndEulerTurn(i);
        break;
      case Kind::Scale:
      case Kind::PunchScale:
        p.from = p.transform->LocalScale();
        p.to = EndScale(i);
        break;
      case Kind::Fade:
        p.value = &scene.groups[at]->alpha;
        break;
      case Kind::AnchorPosX:
        p.value = &scene.rects[at]->anchoredPosition.x;
        break;
      case Kind::Slider:
        p.value = &scene.sliders[at]->value;
        break;
    }
    if (p.value) {
      p.from.x = *p.value;
      p.to.x = EndFloat(i);
    }
  }
  for (auto _ : state) {
    StepPlain<K>(tweens, kFrame);
    benchmark::ClobberMemory();
  }
  SetPerTweenStep(state, count);
}

// ---------------------------------------------------------------- registration

template <Kind K>
void Register(const char* name, bool parented = false) {
  const std::string base = std::string("BM_Tween") + name + (parented ? "Parented" : "");
  const auto add = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
  };
  add(benchmark::RegisterBenchmark((base + "_Pieces").c_str(),
                                   [parented](benchmark::State& s) { Pieces(s, K, parented); }));
  add(benchmark::RegisterBenchmark((base + "_Tweeny").c_str(),
                                   [parented](benchmark::State& s) { Tweeny(s, K, parented); }));
  add(benchmark::RegisterBenchmark((base + "_Plain").c_str(),
                                   [parented](benchmark::State& s) { Plain<K>(s, parented); }));
}

[[maybe_unused]] const bool kRegistered = [] {
  Register<Kind::Move>("Move");
  Register<Kind::Jump>("Jump");
  Register<Kind::Rotate>("Rotate");
  Register<Kind::RotateBeyond360>("RotateBeyond360");
  Register<Kind::Scale>("Scale");
  Register<Kind::PunchScale>("PunchScale");
  Register<Kind::Fade>("Fade");
  Register<Kind::AnchorPosX>("AnchorPosX");
  Register<Kind::Slider>("SliderValue");
  // The bolt sort's nuts are parented when they jump and turn.
  Register<Kind::Jump>("Jump", true);
  Register<Kind::RotateBeyond360>("RotateBeyond360", true);
  return true;
}();

}  // namespace
}  // namespace pieces::bench
