// Tweens and sequences (docs/architecture.md section 2, "Tweens").
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "test_support.h"

namespace pieces::test {
namespace {

constexpr double kFrame64 = 1.0 / 64;  // exact in binary: sequence timelines land on frames

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Runs body in the Update of frame 1 on a fresh object; returns that object's transform.
Transform& InFirstUpdate(World& world, std::function<void(Hook&)> body) {
  auto* hook = world.scene().CreateGameObject("target")->AddComponent<Hook>();
  hook->onUpdate = [body = std::move(body)](Hook& h) {
    if (h.world().frameCount() == 1) body(h);
  };
  return hook->transform();
}

struct DurationCase {
  float duration;
  double dt;
};

class TweenCompletion : public ::testing::TestWithParam<DurationCase> {};

// A tween made in frame F first advances in F+1 and completes in the frame in which its
// duration is reached; its end value is set when the completion action runs.
TEST_P(TweenCompletion, CompletesInTheFrameTheDurationIsReachedWithTheEndValueSet) {
  const DurationCase c = GetParam();
  World world;
  std::uint64_t completedFrame = 0;
  glm::vec3 positionInAction(-1.0f);
  const glm::vec3 end(4.0f, -2.0f, 0.5f);
  Transform* target = nullptr;
  target = &InFirstUpdate(world, [&](Hook& h) {
    h.world().tweens().Move(h.transform(), end, c.duration).OnComplete([&] {
      completedFrame = world.frameCount();
      positionInAction = target->Position();
    });
  });
  // At least one frame: a tween made in frame F first advances in F+1.
  const int expected = std::max(1, ExpectedFrames(c.duration, c.dt));
  for (int i = 0; i < expected + 5 && completedFrame == 0; ++i) world.Step(c.dt);
  EXPECT_EQ(completedFrame, 1u + static_cast<std::uint64_t>(expected))
      << "duration " << c.duration << " at dt " << c.dt;
  EXPECT_EQ(positionInAction, end);
  EXPECT_EQ(world.tweens().ActiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TweenCompletion,
    ::testing::Values(DurationCase{0.5f, 1.0 / 120}, DurationCase{0.1f, 1.0 / 120},
                      DurationCase{1.0f, 1.0 / 120}, DurationCase{2.0f, 1.0 / 120},
                      DurationCase{0.3f, 1.0 / 60}, DurationCase{0.7f, 1.0 / 60},
                      DurationCase{1.5f, 1.0 / 60}, DurationCase{0.25f, 1.0 / 30},
                      DurationCase{3.0f, 1.0 / 144}, DurationCase{5.0f, 1.0 / 90},
                      DurationCase{0.0f, 1.0 / 60}, DurationCase{17.3f, 1.0 / 60},
                      DurationCase{64.7f, 1.0 / 144}, DurationCase{257.3f, 1.0 / 60},
                      DurationCase{599.95f, 1.0 / 60}, DurationCase{600.0f, 1.0 / 90}));

TEST(Tween, DefaultEaseIsOutQuad) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  world.tweens().MoveX(o->transform(), 1.0f, 0.5f);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);  // half way
  EXPECT_NEAR(o->transform().Position().x, 0.75f, 1e-5f);
}

// The start value is read at the first advance after the delay, so a change made during the
// delay is where the tween starts from.
TEST(Tween, StartValueIsReadAfterTheDelay) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  o->transform().SetPosition({0, 0, 0});
  bool completed = false;
  world.tweens()
      .Move(o->transform(), {20, 0, 0}, 0.5f)
      .SetDelay(0.25f)
      .SetEase(Ease::Linear)
      .OnComplete([&] { completed = true; });
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);  // inside the delay: nothing moves
  EXPECT_EQ(o->transform().Position(), glm::vec3(0, 0, 0));
  o->transform().SetPosition({10, 0, 0});
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);  // delay over (0.25 s), local time 0
  ExpectVecNear(o->transform().Position(), {10, 0, 0});
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);  // half way
  ExpectVecNear(o->transform().Position(), {15, 0, 0});
  EXPECT_FALSE(completed);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_TRUE(completed);
  EXPECT_EQ(o->transform().Position(), glm::vec3(20, 0, 0));
}

TEST(Tween, UiKindsReachTheirEndValues) {
  World world;
  GameObject* o = world.scene().CreateGameObject("ui");
  auto* group = o->AddComponent<CanvasGroup>();
  auto* rect = o->AddComponent<RectTransform>();
  auto* slider = o->AddComponent<Slider>();
  group->alpha = 1.0f;
  rect->anchoredPosition = {5.0f, 7.0f};
  slider->value = 0.2f;
  world.tweens().Fade(*group, 0.0f, 0.25f).SetEase(Ease::Linear);
  world.tweens().AnchorPosX(*rect, -95.0f, 0.25f).SetEase(Ease::Linear);
  world.tweens().SliderValue(*slider, 1.0f, 0.25f).SetEase(Ease::Linear);
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-5f);
  EXPECT_NEAR(rect->anchoredPosition.x, -45.0f, 1e-4f);
  EXPECT_NEAR(slider->value, 0.6f, 1e-5f);
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_EQ(rect->anchoredPosition, glm::vec2(-95.0f, 7.0f));
  EXPECT_EQ(slider->value, 1.0f);
}

TEST(Tween, JumpEndsExactlyAtItsEndAndArcsOnTheWay) {
  for (const double dt : {1.0 / 60, 1.0 / 120, 1.0 / 33}) {
    World world;
    GameObject* o = world.scene().CreateGameObject("o");
    o->transform().SetPosition({0.3f, 0.1f, -0.7f});
    const glm::vec3 end(3.1f, 0.1f, 1.7f);
    glm::vec3 inAction(0.0f);
    float highest = -1e9f;
    world.tweens().Jump(o->transform(), end, 2.0f, 3, 0.7f).OnComplete([&] {
      inAction = o->transform().Position();
    });
    for (int i = 0; i < 100 && world.tweens().ActiveCount() > 0; ++i) {
      world.Step(dt);
      highest = std::max(highest, o->transform().Position().y);
    }
    EXPECT_EQ(inAction, end) << "dt " << dt;
    EXPECT_EQ(o->transform().Position(), end);
    EXPECT_GT(highest, 1.0f);
  }
}

struct JumpArcCase {
  Ease ease;
  int count;
};

void PrintTo(const JumpArcCase& c, std::ostream* os) {
  *os << "ease " << static_cast<int>(c.ease) << ", count " << c.count;
}

class JumpArcs : public ::testing::TestWithParam<JumpArcCase> {};

// One jump is one arc, whatever the ease: where the eased time leaves [0, 1] (the overshoot of
// the back eases) the way across may overshoot, but the arc does not start another hop.
// Sampled every 1/480 s; an arc is a rise followed by a fall.
TEST_P(JumpArcs, CountJumpsMakeCountArcs) {
  const JumpArcCase c = GetParam();
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  const glm::vec3 start(0.0f, 1.0f, 0.0f), end(2.0f, 1.0f, -1.0f);
  const float power = 2.0f;
  o->transform().SetPosition(start);
  world.tweens().Jump(o->transform(), end, power, c.count, 0.5f).SetEase(c.ease);
  int arcs = 0;
  bool rising = false;
  float previous = start.y, highest = start.y, lowest = start.y;
  for (int i = 0; i < 400 && world.tweens().ActiveCount() > 0; ++i) {
    world.Step(1.0 / 480);
    const float y = o->transform().Position().y;
    if (y > previous + 1e-6f) rising = true;
    if (y < previous - 1e-6f && rising) {
      rising = false;
      ++arcs;
    }
    highest = std::max(highest, y);
    lowest = std::min(lowest, y);
    previous = y;
  }
  EXPECT_EQ(arcs, c.count);
  EXPECT_NEAR(highest, start.y + power, 0.02f);
  EXPECT_NEAR(lowest, start.y, 1e-5f);  // start and end at one height: no arc dips below it
  EXPECT_EQ(o->transform().Position(), end);
}

INSTANTIATE_TEST_SUITE_P(
    Eases, JumpArcs,
    ::testing::Values(JumpArcCase{Ease::OutBack, 1}, JumpArcCase{Ease::InBack, 1},
                      JumpArcCase{Ease::InOutBack, 1}, JumpArcCase{Ease::OutQuad, 1},
                      JumpArcCase{Ease::OutBack, 3}, JumpArcCase{Ease::InOutBack, 2},
                      JumpArcCase{Ease::Linear, 4}),
    [](const ::testing::TestParamInfo<JumpArcCase>& info) {
      return "ease" + std::to_string(static_cast<int>(info.param.ease)) + "_count" +
             std::to_string(info.param.count);
    });

// The overshooting ease still carries the way across past the end and back.
TEST(Tween, JumpWithOutBackOvershootsAcrossAndEndsExactly) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  const glm::vec3 end(1.0f, 0.0f, 0.0f);
  world.tweens().Jump(o->transform(), end, 2.0f, 1, 0.5f).SetEase(Ease::OutBack);
  float furthest = 0.0f;
  for (int i = 0; i < 100 && world.tweens().ActiveCount() > 0; ++i) {
    world.Step(1.0 / 120);
    furthest = std::max(furthest, o->transform().Position().x);
  }
  EXPECT_GT(furthest, 1.05f);
  EXPECT_EQ(o->transform().Position(), end);
}

TEST(Tween, PunchScaleEndsExactlyWhereItStarted) {
  for (const int vibrato : {1, 3, 10}) {
    for (const float elasticity : {0.0f, 0.5f, 1.0f}) {
      World world;
      GameObject* o = world.scene().CreateGameObject("o");
      const glm::vec3 start(1.3f, 0.7f, 1.0f);
      o->transform().SetLocalScale(start);
      bool moved = false;
      world.tweens().PunchScale(o->transform(), {0.4f, 0.4f, 0.4f}, 0.37f, vibrato, elasticity);
      for (int i = 0; i < 100 && world.tweens().ActiveCount() > 0; ++i) {
        world.Step(1.0 / 60);
        if (o->transform().LocalScale() != start) moved = true;
      }
      EXPECT_TRUE(moved);
      EXPECT_EQ(o->transform().LocalScale(), start) << vibrato << " " << elasticity;
    }
  }
}

float YawAt(World& world, Transform& t, int frames) {
  for (int i = 0; i < frames; ++i) world.Step(kFrame64);
  return t.EulerAngles().y;
}

TEST(Tween, RotateTakesTheShortestWay) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  world.tweens().Rotate(o->transform(), {0, 270, 0}, 0.5f).SetEase(Ease::Linear);
  EXPECT_NEAR(YawAt(world, o->transform(), 16), 315.0f, 0.05f);  // -90 the short way
  EXPECT_NEAR(YawAt(world, o->transform(), 16), 270.0f, 0.05f);
}

TEST(Tween, RotateFullTurnIsNoTurnTheShortestWay) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  world.tweens().Rotate(o->transform(), {0, 360, 0}, 0.5f).SetEase(Ease::Linear);
  const glm::quat mid = (world.Step(0.25), o->transform().Rotation());
  EXPECT_NEAR(std::abs(mid.w), 1.0f, 1e-4f);
}

TEST(Tween, FastBeyond360TurnsThroughTheWholeDifference) {
  for (const bool local : {false, true}) {
    World world;
    GameObject* o = world.scene().CreateGameObject("o");
    if (local)
      world.tweens()
          .LocalRotate(o->transform(), {0, 360, 0}, 0.5f, RotateMode::FastBeyond360)
          .SetEase(Ease::Linear);
    else
      world.tweens()
          .Rotate(o->transform(), {0, 360, 0}, 0.5f, RotateMode::FastBeyond360)
          .SetEase(Ease::Linear);
    EXPECT_NEAR(YawAt(world, o->transform(), 8), 90.0f, 0.05f);
    EXPECT_NEAR(YawAt(world, o->transform(), 8), 180.0f, 0.05f);
    EXPECT_NEAR(YawAt(world, o->transform(), 8), 270.0f, 0.05f);
    YawAt(world, o->transform(), 8);
    const glm::quat q = o->transform().Rotation();
    EXPECT_NEAR(std::abs(q.w), 1.0f, 1e-4f);  // one full turn: back to no rotation
    EXPECT_EQ(world.tweens().ActiveCount(), 0u);
  }
}

// Append, Join, AppendInterval, AppendCallback on a sequence with its own delay. All times
// are multiples of 1/64 s, so each event lands on a known frame.
TEST(Sequence, TimelineWithDelay) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  std::vector<std::pair<std::string, std::uint64_t>> events;
  auto mark = [&](const char* what) { events.emplace_back(what, world.frameCount()); };
  TweenSystem& tw = world.tweens();
  Sequence s = tw.NewSequence();
  s.Append(
       tw.MoveX(o->transform(), 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] { mark("A"); }))
      .Join(tw.MoveY(o->transform(), 1.0f, 0.125f).SetEase(Ease::Linear).OnComplete([&] {
        mark("B");
      }))
      .AppendInterval(0.125f)
      .AppendCallback([&] { mark("callback"); })
      .Append(tw.MoveZ(o->transform(), 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
        mark("C");
      }))
      .SetDelay(0.125f)
      .OnComplete([&] { mark("sequence"); });
  EXPECT_FLOAT_EQ(s.Duration(), 0.625f);
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);  // the sequence's delay
  EXPECT_EQ(o->transform().Position(), glm::vec3(0.0f));
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);  // 0.125 into the timeline
  ExpectVecNear(o->transform().Position(), {0.5f, 1.0f, 0.0f});
  for (int i = 0; i < 24; ++i) world.Step(kFrame64);  // 0.5 into the timeline
  ExpectVecNear(o->transform().Position(), {1.0f, 1.0f, 0.5f});
  for (int i = 0; i < 20 && s.IsActive(); ++i) world.Step(kFrame64);
  EXPECT_EQ(o->transform().Position(), glm::vec3(1.0f, 1.0f, 1.0f));
  using E = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(events, (E{{"B", 16}, {"A", 24}, {"callback", 32}, {"C", 48}, {"sequence", 48}}));
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(tw.ActiveCount(), 0u);
}

// The sequence's ease maps the whole timeline's time: items are sampled at the eased time.
TEST(Sequence, EaseMapsTheTimeline) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  TweenSystem& tw = world.tweens();
  tw.NewSequence()
      .Append(tw.MoveX(o->transform(), 1.0f, 0.5f).SetEase(Ease::Linear))
      .Append(tw.MoveY(o->transform(), 1.0f, 0.5f).SetEase(Ease::Linear))
      .SetEase(Ease::InQuad);
  for (int i = 0; i < 32; ++i) world.Step(kFrame64);  // real 0.5 -> eased 0.25
  ExpectVecNear(o->transform().Position(), {0.5f, 0.0f, 0.0f});
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);  // real 0.75 -> eased 0.5625
  ExpectVecNear(o->transform().Position(), {1.0f, 0.125f, 0.0f});
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_EQ(o->transform().Position(), glm::vec3(1.0f, 1.0f, 0.0f));
}

TEST(Sequence, ItemDelayShiftsItOnTheTimeline) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  TweenSystem& tw = world.tweens();
  Sequence s = tw.NewSequence();
  s.Append(tw.MoveX(o->transform(), 1.0f, 0.25f).SetDelay(0.25f).SetEase(Ease::Linear));
  EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_EQ(o->transform().Position().x, 0.0f);
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);
  EXPECT_NEAR(o->transform().Position().x, 0.5f, 1e-5f);
}

// A sequence's timeline stays exact however long it is: for lengths up to 10 minutes, every
// item (each with a delay of its own, one joined), the callback and the sequence itself
// complete exactly once, in the first frame at which their end on the timeline is reached.
TEST(Sequence, LongTimelinesCompleteEveryItemOnceInTheFrameItIsDue) {
  // Every 0.7 s up to 40 s, then on to 10 minutes.
  std::vector<float> lengths;
  for (int k = 1; k <= 400; k += 7) lengths.push_back(0.1f * static_cast<float>(k));
  for (const float length : {64.7f, 100.05f, 257.3f, 333.3f, 481.15f, 599.95f, 600.0f})
    lengths.push_back(length);
  constexpr float kItemDelay = 0.05f;
  const char* const kWhat[] = {"long item",   "next item", "joined item",  "callback",
                               "sequence",    "lone item", "its sequence", "item after an interval",
                               "its sequence"};
  for (const double dt : {1.0 / 60, 1.0 / 64}) {
    World world;
    TweenSystem& tw = world.tweens();
    // By event, 9 * length index + index into kWhat: the frames it completed in, and the
    // seconds after the sequences were made at which it is due. Three sequences a length: a
    // long item, two after it (one joined) and a callback; a long item alone, which ends
    // with its sequence; a short item after an interval of the length.
    std::map<int, std::vector<std::uint64_t>> done;
    std::map<int, double> due;
    auto mark = [&done, &world](int event) {
      return [&done, &world, event] { done[event].push_back(world.frameCount()); };
    };
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const int e = 9 * static_cast<int>(i);
      const float length = lengths[i];
      const float delay = i % 2 == 0 ? 0.0f : 0.25f;  // every other sequence has one of its own
      Transform& t = world.scene().CreateGameObject("o")->transform();
      tw.NewSequence()
          .Append(tw.MoveX(t, 1.0f, length).SetDelay(kItemDelay).OnComplete(mark(e)))
          .Append(tw.MoveY(t, 1.0f, 0.1f).SetDelay(kItemDelay).OnComplete(mark(e + 1)))
          .Join(tw.MoveZ(t, 1.0f, 0.2f).SetDelay(kItemDelay).OnComplete(mark(e + 2)))
          .AppendCallback(mark(e + 3))
          .SetDelay(delay)
          .OnComplete(mark(e + 4));
      Transform& lone = world.scene().CreateGameObject("lone")->transform();
      tw.NewSequence()
          .Append(tw.MoveX(lone, 1.0f, length).SetDelay(kItemDelay).OnComplete(mark(e + 5)))
          .SetDelay(delay)
          .OnComplete(mark(e + 6));
      Transform& late = world.scene().CreateGameObject("late")->transform();
      tw.NewSequence()
          .AppendInterval(length)
          .Append(tw.MoveX(late, 1.0f, 0.1f).SetDelay(kItemDelay).OnComplete(mark(e + 7)))
          .SetDelay(delay)
          .OnComplete(mark(e + 8));
      const double longEnd = double{delay} + double{kItemDelay} + double{length};
      const double end = longEnd + double{kItemDelay} + double{0.2f};
      due[e] = longEnd;
      due[e + 1] = longEnd + double{kItemDelay} + double{0.1f};
      due[e + 2] = due[e + 3] = due[e + 4] = end;
      due[e + 5] = due[e + 6] = longEnd;
      due[e + 7] = due[e + 8] = double{delay} + double{length} + double{kItemDelay} + double{0.1f};
    }
    // Made before the first frame, so measured from time 0.
    const int frames = ExpectedFrames(600.6, dt);
    for (int f = 0; f < frames; ++f) world.Step(dt);
    for (const auto& [event, seconds] : due) {
      const auto expected = static_cast<std::uint64_t>(ExpectedFrames(seconds, dt));
      EXPECT_EQ(done[event], std::vector<std::uint64_t>{expected})
          << kWhat[event % 9] << " of length " << lengths[static_cast<std::size_t>(event / 9)]
          << " (due at " << seconds << " s) at dt " << dt;
    }
    EXPECT_EQ(tw.ActiveCount(), 0u);
  }
}

// A sequence callback runs safely whatever it kills or makes. The fixture: short tweens that
// end in frame 2 (their slots are free again when the callback runs), then the sequence
// "own" (an interval to 0.125 s, the callback, the item "next" to 0.25 s, a callback
// "after"), and a tween "other" on another object.
// Frames are 1/64 s. The callback logs its capture before and after what it does; what it
// makes logs as it runs.
struct CallbackWorld {
  World world;
  TweenSystem& tw = world.tweens();
  Transform* t = nullptr;
  Transform* t2 = nullptr;
  Sequence own;
  Tween next, other;
  std::vector<std::string> log;
  void Log(const std::string& line) {
    log.push_back(line + "@" + std::to_string(world.frameCount()));
  }
  // A new sequence of two callbacks at its start, and five tweens in reused slots.
  void MakeMore() {
    CallbackWorld* c = this;
    tw.NewSequence()
        .AppendCallback(
            [c, s = std::string("the first new callback's own capture")] { c->Log("made " + s); })
        .AppendCallback(
            [c, s = std::string("the second new callback's own capture")] { c->Log("made " + s); });
    for (int i = 0; i < 5; ++i)
      tw.MoveZ(*t, 1.0f, 2.0f / 64).OnComplete([c] { c->Log("new tween"); });
  }
};

struct CallbackCase {
  const char* name;
  void (*act)(CallbackWorld&);
  std::vector<std::string> log;
};

TEST(Sequence, CallbackRunsSafelyWhateverItKillsOrMakes) {
  const std::string kCapture = "the running callback's capture, long enough for the heap";
  const std::string before = "cb " + kCapture + "@8", after = "cb still " + kCapture + "@8";
  const std::vector<std::string> made = {"made the first new callback's own capture@9",
                                         "made the second new callback's own capture@9"};
  const std::vector<std::string> newTweens(5, "new tween@10");
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<CallbackCase> cases = {
      {"kills its own sequence and makes a new one",
       [](CallbackWorld& c) {
         c.own.Kill();
         c.MakeMore();
       },
       join({{before, after}, made, newTweens, {"other@16"}})},
      {"kills every tween and makes new ones",
       [](CallbackWorld& c) {
         c.tw.KillAll();
         c.MakeMore();
       },
       join({{before, after}, made, newTweens})},
      {"appends a callback to its own sequence",
       [](CallbackWorld& c) {
         CallbackWorld* w = &c;
         c.own.AppendCallback([w, s = std::string("a callback appended while its sequence ran")] {
           w->Log("appended " + s);
         });
       },
       {before, after, "next@16", "after@16",
        "appended a callback appended while its sequence ran@16", "own done@16", "other@16"}},
      {"kills the next item and another tween, rewinds a target",
       [](CallbackWorld& c) {
         c.next.Kill();
         c.other.Kill();
         c.tw.Rewind(*c.t);
         c.MakeMore();
       },
       join({{before, after}, made, newTweens, {"after@16", "own done@16"}})},
  };
  for (const CallbackCase& k : cases) {
    SCOPED_TRACE(k.name);
    CallbackWorld c;
    c.t = &c.world.scene().CreateGameObject("o")->transform();
    c.t2 = &c.world.scene().CreateGameObject("o2")->transform();
    for (int i = 0; i < 8; ++i) c.tw.MoveY(*c.t2, 2.0f, 2.0f / 64);
    CallbackWorld* w = &c;
    c.next = c.tw.MoveX(*c.t, 1.0f, 0.125f).OnComplete([w] { w->Log("next"); });
    void (*act)(CallbackWorld&) = k.act;
    c.own = c.tw.NewSequence()
                .AppendInterval(0.125f)
                .AppendCallback([w, act, s = kCapture] {
                  w->Log("cb " + s);
                  act(*w);
                  w->Log("cb still " + s);
                })
                .Append(c.next)
                .AppendCallback([w] { w->Log("after"); })
                .OnComplete([w] { w->Log("own done"); });
    c.other = c.tw.MoveX(*c.t2, 1.0f, 0.25f).OnComplete([w] { w->Log("other"); });
    for (int i = 0; i < 40; ++i) c.world.Step(kFrame64);
    EXPECT_EQ(c.log, k.log);
    EXPECT_EQ(c.tw.ActiveCount(), 0u);
  }
}

// A callback that starts many tweens grows the tween pool while the sequence is sampled.
TEST(Sequence, CallbackThatStartsManyTweens) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  TweenSystem& tw = world.tweens();
  bool done = false;
  Sequence s = tw.NewSequence();
  s.AppendInterval(0.1f)
      .AppendCallback([&] {
        for (int i = 0; i < 2000; ++i) tw.MoveX(o->transform(), 1.0f, 0.1f);
        for (int i = 0; i < 50; ++i) tw.NewSequence().AppendInterval(0.05f);
      })
      .OnComplete([&] { done = true; });
  for (int i = 0; i < 60 && !done; ++i) world.Step(1.0 / 60);
  EXPECT_TRUE(done);
  for (int i = 0; i < 60; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(tw.ActiveCount(), 0u);
}

// Rewind puts every top-level tween of a target back to its start and ends it, without its
// completion action; items of sequences run on.
TEST(Rewind, PutsRunningTweensBackAndEndsThemQuietly) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  o->transform().SetPosition({1, 2, 3});
  o->transform().SetLocalScale({2, 2, 2});
  int completions = 0;
  TweenSystem& tw = world.tweens();
  tw.Move(o->transform(), {10, 10, 10}, 1.0f).OnComplete([&] { ++completions; });
  tw.Scale(o->transform(), {5, 5, 5}, 1.0f).SetDelay(0.1f).OnComplete([&] { ++completions; });
  tw.PunchScale(o->transform(), {1, 1, 1}, 1.0f).SetDelay(0.2f).OnComplete([&] { ++completions; });
  tw.Rotate(o->transform(), {0, 90, 0}, 1.0f).SetDelay(5.0f).OnComplete([&] { ++completions; });
  for (int i = 0; i < 30; ++i) world.Step(1.0 / 60);
  ASSERT_NE(o->transform().Position(), glm::vec3(1, 2, 3));
  tw.Rewind(o->transform());
  ExpectVecNear(o->transform().Position(), {1, 2, 3}, 1e-5f);
  ExpectVecNear(o->transform().LocalScale(), {2, 2, 2}, 1e-5f);
  EXPECT_NEAR(std::abs(o->transform().Rotation().w), 1.0f, 1e-6f);
  EXPECT_EQ(tw.CountFor(o->transform()), 0u);
  for (int i = 0; i < 400; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(completions, 0);
  ExpectVecNear(o->transform().Position(), {1, 2, 3}, 1e-5f);
}

TEST(Rewind, DelayedTweenEndsWithoutTouchingItsTarget) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  int completions = 0;
  world.tweens().MoveX(o->transform(), 5.0f, 0.2f).SetDelay(1.0f).OnComplete([&] {
    ++completions;
  });
  world.Step(0.5);
  o->transform().SetPosition({7, 0, 0});  // moved by game code during the delay
  world.tweens().Rewind(o->transform());
  for (int i = 0; i < 10; ++i) world.Step(0.5);
  EXPECT_EQ(o->transform().Position(), glm::vec3(7, 0, 0));
  EXPECT_EQ(completions, 0);
}

TEST(Rewind, SequenceItemsRunOn) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  TweenSystem& tw = world.tweens();
  bool sequenceDone = false;
  tw.NewSequence().Append(tw.MoveX(o->transform(), 4.0f, 0.5f)).OnComplete([&] {
    sequenceDone = true;
  });
  world.Step(0.25);
  tw.Rewind(o->transform());
  for (int i = 0; i < 10 && !sequenceDone; ++i) world.Step(0.1);
  EXPECT_TRUE(sequenceDone);
  EXPECT_EQ(o->transform().Position().x, 4.0f);
}

// Rewind and Kill by target find a target's tweens by its handle: tweens of other objects,
// tweens moved into a sequence, tweens already killed, and the lingering tween of a destroyed
// object whose handle slot a new object took are not the new object's.
TEST(Rewind, AndKillByTargetTouchOnlyTheTargetsOwnTweens) {
  for (const bool rewind : {true, false}) {
    SCOPED_TRACE(rewind ? "Rewind" : "Kill");
    World world;
    TweenSystem& tw = world.tweens();
    GameObject* gone = world.scene().CreateGameObject("gone");
    int goneCompletions = 0;
    tw.MoveX(gone->transform(), 5.0f, 1.0f).OnComplete([&] { ++goneCompletions; });
    world.DestroyImmediate(gone);  // its tween ends quietly at its next advance
    GameObject* o = world.scene().CreateGameObject("o");  // may take the freed handle slots
    GameObject* bystander = world.scene().CreateGameObject("bystander");
    o->transform().SetPosition({1, 2, 3});
    std::vector<std::string> completed;
    auto mark = [&completed](const char* what) {
      return [&completed, what] { completed.push_back(what); };
    };
    tw.Move(o->transform(), {9, 9, 9}, 0.5f).OnComplete(mark("first"));
    Tween killed = tw.MoveY(o->transform(), 7.0f, 0.5f).OnComplete(mark("killed"));
    tw.NewSequence().Append(tw.MoveZ(o->transform(), 4.0f, 0.5f).OnComplete(mark("item")));
    tw.Scale(o->transform(), {3, 3, 3}, 0.5f).OnComplete(mark("scale"));
    tw.Move(bystander->transform(), {1, 1, 1}, 0.5f).OnComplete(mark("bystander"));
    EXPECT_EQ(tw.CountFor(o->transform()), 3u);
    for (int i = 0; i < 8; ++i) world.Step(kFrame64);
    killed.Kill();
    EXPECT_EQ(tw.CountFor(o->transform()), 2u);
    if (rewind)
      tw.Rewind(o->transform());
    else
      tw.Kill(o->transform());
    EXPECT_EQ(tw.CountFor(o->transform()), 0u);
    if (rewind) {
      EXPECT_EQ(o->transform().LocalScale(), glm::vec3(1.0f));
      EXPECT_NEAR(o->transform().Position().x, 1.0f, 1e-6f);
    }
    for (int i = 0; i < 40; ++i) world.Step(kFrame64);
    EXPECT_EQ(completed, (std::vector<std::string>{"item", "bystander"}));
    EXPECT_EQ(o->transform().Position().z, 4.0f);  // the sequence's item ran on
    EXPECT_EQ(goneCompletions, 0);
    EXPECT_EQ(tw.ActiveCount(), 0u);
  }
}

// A completion action that kills a target's tweens in the frame they run stops the later
// ones at once (in creation order, they have not advanced yet) and may make new ones.
TEST(Tween, KillByTargetFromACompletionAction) {
  World world;
  TweenSystem& tw = world.tweens();
  auto* s = world.scene().CreateGameObject("s")->AddComponent<Slider>();
  auto* other = world.scene().CreateGameObject("t")->AddComponent<Slider>();
  int laterCompletions = 0, newCompletions = 0;
  tw.SliderValue(*other, 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
    tw.Kill(*s);
    tw.SliderValue(*s, 0.5f, 0.25f).SetEase(Ease::Linear).OnComplete([&] { ++newCompletions; });
  });
  for (int i = 0; i < 3; ++i)
    tw.SliderValue(*s, 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] { ++laterCompletions; });
  for (int i = 0; i < 15; ++i) world.Step(kFrame64);
  const float before = s->value;
  world.Step(kFrame64);
  EXPECT_EQ(s->value, before);  // not advanced in the frame they were killed
  EXPECT_EQ(tw.CountFor(*s), 1u);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_EQ(laterCompletions, 0);
  EXPECT_EQ(newCompletions, 1);
  EXPECT_EQ(s->value, 0.5f);
}

TEST(Tween, KillEndsWithoutCompletion) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  int completions = 0;
  Tween t = world.tweens().MoveX(o->transform(), 5.0f, 0.2f).OnComplete([&] { ++completions; });
  world.Step(0.1);
  EXPECT_TRUE(t.IsActive());
  t.Kill();
  EXPECT_FALSE(t.IsActive());
  const float x = o->transform().Position().x;
  world.Step(0.5);
  EXPECT_EQ(o->transform().Position().x, x);
  EXPECT_EQ(completions, 0);
  // A stale handle does nothing, even after its slot is reused.
  Tween other = world.tweens().MoveY(o->transform(), 1.0f, 0.2f);
  t.Kill();
  t.SetDelay(3.0f);
  EXPECT_TRUE(other.IsActive());
}

}  // namespace
}  // namespace pieces::test

namespace pieces::test {
namespace {

// A tween made right after another ended reuses its slot; it must still advance once a
// frame (a slot listed twice advanced twice and finished in half the time).
TEST(Tween, ReusedSlotAdvancesOncePerFrame) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  TweenSystem& tw = world.tweens();
  Tween first = tw.MoveX(o->transform(), 1.0f, 1.0f);
  world.Step(0.1);
  first.Kill();
  std::uint64_t doneFrame = 0;
  tw.MoveY(o->transform(), 1.0f, 0.5f).OnComplete([&] { doneFrame = world.frameCount(); });
  for (int i = 0; i < 20 && doneFrame == 0; ++i) world.Step(0.1);
  EXPECT_EQ(doneFrame, 6u);  // made after frame 1: frames 2..6

  // The same from a completion action, which runs while the frame's tweens advance.
  std::uint64_t chainedDone = 0;
  const std::uint64_t start = world.frameCount();
  tw.MoveX(o->transform(), 2.0f, 0.2f).OnComplete([&] {
    tw.MoveZ(o->transform(), 1.0f, 0.3f).OnComplete([&] { chainedDone = world.frameCount(); });
  });
  for (int i = 0; i < 20 && chainedDone == 0; ++i) world.Step(0.1);
  EXPECT_EQ(chainedDone, start + 2 + 3);
}

}  // namespace
}  // namespace pieces::test

namespace pieces::test {
namespace {

// Running one-value tweens are stepped in creation order together with completion actions:
// an action sees later tweens as they were before this frame, and what it does to them
// (a kill, a destroyed target) holds for this frame already.
TEST(Tween, CompletionActionSeesAndStopsLaterSliderTweensInOrder) {
  World world;
  TweenSystem& tw = world.tweens();
  auto* a = world.scene().CreateGameObject("a")->AddComponent<Slider>();
  auto* b = world.scene().CreateGameObject("b")->AddComponent<Slider>();
  auto* c = world.scene().CreateGameObject("c")->AddComponent<Slider>();
  GameObject* dObject = world.scene().CreateGameObject("d");
  auto* d = dObject->AddComponent<Slider>();
  float bSeen = -1.0f;
  int dCompletions = 0;
  Tween cTween;
  tw.SliderValue(*a, 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
    bSeen = b->value;
    cTween.Kill();
    world.DestroyImmediate(dObject);
  });
  tw.SliderValue(*b, 1.0f, 1.0f).SetEase(Ease::Linear);
  cTween = tw.SliderValue(*c, 1.0f, 1.0f).SetEase(Ease::Linear);
  tw.SliderValue(*d, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++dCompletions; });
  for (int i = 0; i < 15; ++i) world.Step(kFrame64);
  EXPECT_FLOAT_EQ(b->value, 15.0f / 64.0f);
  EXPECT_FLOAT_EQ(c->value, 15.0f / 64.0f);
  EXPECT_EQ(tw.ActiveCount(), 4u);
  world.Step(kFrame64);  // a completes at 0.25 s
  EXPECT_EQ(a->value, 1.0f);
  EXPECT_FLOAT_EQ(bSeen, 15.0f / 64.0f);
  EXPECT_FLOAT_EQ(b->value, 16.0f / 64.0f);
  EXPECT_FLOAT_EQ(c->value, 15.0f / 64.0f);
  EXPECT_EQ(tw.ActiveCount(), 1u);
  for (int i = 0; i < 60; ++i) world.Step(kFrame64);
  EXPECT_FLOAT_EQ(c->value, 15.0f / 64.0f);
  EXPECT_EQ(b->value, 1.0f);
  EXPECT_EQ(dCompletions, 0);
  EXPECT_EQ(tw.ActiveCount(), 0u);
}

// The frame loop writes through the pointer it found when a tween started, trusted only
// while no object has been destroyed since. A target destroyed between frames, whose memory
// a new object of its kind then takes (the pools hand back the block just freed), is not
// written: the tween ends quietly and the newcomer keeps its value. Both halves of the loop:
// a Transform tween and a one-value tween.
TEST(Tween, DestroyedTargetsMemoryTakenByANewObjectIsNotWritten) {
  World world;
  TweenSystem& tw = world.tweens();
  GameObject* mover = world.scene().CreateGameObject("mover");
  GameObject* sliding = world.scene().CreateGameObject("sliding");
  auto* slider = sliding->AddComponent<Slider>();
  int completions = 0;
  tw.Move(mover->transform(), {4.0f, 0.0f, 0.0f}, 1.0f).OnComplete([&] { ++completions; });
  tw.SliderValue(*slider, 1.0f, 1.0f).OnComplete([&] { ++completions; });
  for (int i = 0; i < 8; ++i) world.Step(kFrame64);
  ASSERT_GT(mover->transform().Position().x, 0.0f);
  ASSERT_GT(slider->value, 0.0f);
  const Transform* oldTransform = &mover->transform();
  world.DestroyImmediate(sliding);
  world.DestroyImmediate(mover);  // last: its transform's block is the next one handed out
  Transform& newcomer = world.scene().CreateGameObject("newcomer")->transform();
  newcomer.SetPosition({-1.0f, 2.0f, 3.0f});
  auto* newSlider = world.scene().CreateGameObject("newSlider")->AddComponent<Slider>();
  newSlider->value = 0.5f;
  for (int i = 0; i < 80; ++i) world.Step(kFrame64);
  EXPECT_EQ(newcomer.Position(), glm::vec3(-1.0f, 2.0f, 3.0f))
      << (&newcomer == oldTransform ? "in the destroyed transform's memory" : "elsewhere");
  EXPECT_EQ(newSlider->value, 0.5f);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(tw.ActiveCount(), 0u);
}

// Setting up a running one-value tween still changes how it runs.
TEST(Tween, EaseAndDelaySetOnARunningSliderTweenTakeEffect) {
  World world;
  auto* s = world.scene().CreateGameObject("s")->AddComponent<Slider>();
  Tween t = world.tweens().SliderValue(*s, 1.0f, 1.0f);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_FLOAT_EQ(s->value, 0.25f * (2.0f - 0.25f));  // out-quad
  t.SetEase(Ease::Linear);
  world.Step(kFrame64);
  EXPECT_FLOAT_EQ(s->value, 17.0f / 64.0f);
  // Local time is measured from the start plus the delay: 0.25 s later than so far.
  t.SetDelay(0.25f);
  world.Step(kFrame64);
  EXPECT_FLOAT_EQ(s->value, 2.0f / 64.0f);
}

// A running tween moved into a sequence is stepped by the sequence only.
TEST(Sequence, RunningSliderTweenAppendedStopsRunningOnItsOwn) {
  World world;
  TweenSystem& tw = world.tweens();
  auto* s = world.scene().CreateGameObject("s")->AddComponent<Slider>();
  Sequence sequence = tw.NewSequence().AppendInterval(10.0f);
  Tween t = tw.SliderValue(*s, 1.0f, 1.0f).SetEase(Ease::Linear);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_FLOAT_EQ(s->value, 0.25f);
  sequence.Append(t);  // at 10 s on the sequence's timeline
  EXPECT_EQ(tw.ActiveCount(), 1u);
  for (int i = 0; i < 16; ++i) world.Step(kFrame64);
  EXPECT_FLOAT_EQ(s->value, 0.25f);
  EXPECT_TRUE(t.IsActive());
}

}  // namespace
}  // namespace pieces::test

namespace pieces::test {
namespace {

// What runs, by target: a sequence's items until their part of the timeline is done, with
// the end of a scale; nothing once the tweens have ended.
TEST(TweenRunning, ListsTopLevelTweensAndTheItemsOfRunningSequences) {
  World world;
  Transform& a = world.scene().CreateGameObject("a")->transform();
  Transform& b = world.scene().CreateGameObject("b")->transform();
  TweenSystem& tw = world.tweens();
  tw.Scale(a, {0, 0, 0}, 0.25f);
  tw.NewSequence()
      .Append(tw.Jump(b, {1, 0, 0}, 1.0f, 1, 0.25f))
      .Append(tw.Scale(b, {2, 2, 2}, 0.25f));
  std::vector<TweenSystem::RunningTween> running;
  auto on = [&](const Transform& t, TweenSystem::Animates what) {
    int n = 0;
    for (const auto& r : running) n += r.target == t.handle() && r.animates == what ? 1 : 0;
    return n;
  };
  tw.ListRunning(running);
  ASSERT_EQ(running.size(), 3u);
  EXPECT_EQ(on(a, TweenSystem::Animates::Scale), 1);
  EXPECT_EQ(running[0].end, glm::vec3(0.0f));
  EXPECT_EQ(on(b, TweenSystem::Animates::Position), 1);
  EXPECT_EQ(on(b, TweenSystem::Animates::Scale), 1) << "waiting for its turn";
  EXPECT_EQ(tw.CountFor(b), 0u) << "items of sequences are not counted there";

  for (int i = 0; i < 20; ++i) world.Step(1.0 / 60);  // the jump is done, the scale runs
  tw.ListRunning(running);
  EXPECT_EQ(on(a, TweenSystem::Animates::Scale), 0);
  EXPECT_EQ(on(b, TweenSystem::Animates::Position), 0);
  ASSERT_EQ(on(b, TweenSystem::Animates::Scale), 1);
  EXPECT_EQ(running.back().end, glm::vec3(2.0f));

  for (int i = 0; i < 20; ++i) world.Step(1.0 / 60);
  tw.ListRunning(running);
  EXPECT_TRUE(running.empty());
}

// What a Transform tween writes, frame by frame, against what the Transform's own setters
// write for the tween's value at that time (glm's mix and slerp of the start read at the
// first advance and the end, at the eased time): bit for bit equal. The frame loop keeps
// what does not change from frame to frame (slerp's terms of the two ends, the sine and
// cosine of an Euler angle that stays, the inverse of a parent's matrix); none of it may
// change a bit of what is written. The twin is a sibling with the same start pose, written
// through the setters after each frame; the parent, where there is one, is moved, turned and
// scaled before every frame, so that the inverse through which a world position is written
// changes as often as it is kept.
enum class Shape { Move, MoveY, Rotate, LocalRotate, RotateEuler, LocalRotateEuler };

struct ExactCase {
  const char* name;
  Shape shape;
  glm::vec3 startEuler;  // the target's (and twin's) local rotation, as Euler angles
  glm::vec3 end;         // a position, a y, or Euler angles
  bool parented;
  Ease ease;
};

void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.name << (c.parented ? " (parented)" : "") << " ease " << static_cast<int>(c.ease);
}

class TransformTweenExact : public ::testing::TestWithParam<ExactCase> {};

bool SameBits(const Transform& a, const Transform& b) {
  const glm::vec3 pa = a.LocalPosition(), pb = b.LocalPosition();
  const glm::quat qa = a.LocalRotation(), qb = b.LocalRotation();
  const glm::vec3 sa = a.LocalScale(), sb = b.LocalScale();
  return std::memcmp(&pa, &pb, sizeof pa) == 0 && std::memcmp(&qa, &qb, sizeof qa) == 0 &&
         std::memcmp(&sa, &sb, sizeof sa) == 0;
}

TEST_P(TransformTweenExact, WritesWhatTheSettersWriteForTheSameValue) {
  const ExactCase c = GetParam();
  World world;
  Transform* parent = nullptr;
  if (c.parented) parent = &world.scene().CreateGameObject("parent")->transform();
  const auto poseParent = [&](int frame) {
    if (!parent) return;
    const float f = static_cast<float>(frame);
    // Still on some frames, so that a kept inverse is also used again.
    const float k = frame % 3 == 0 ? 0.0f : f;
    parent->SetPosition({1.0f + 0.1f * k, -2.0f, 0.5f * k});
    parent->SetEulerAngles({10.0f + k, 20.0f - 3.0f * k, 5.0f});
    parent->SetLocalScale({1.5f, 0.75f + 0.01f * k, 2.0f});
  };
  poseParent(0);
  Transform* targets[2];
  for (Transform*& t : targets) {
    t = &world.scene().CreateGameObject("t")->transform();
    if (parent) t->SetParent(parent, false);
    t->SetLocalPosition({0.5f, 1.25f, -3.0f});
    t->SetLocalEulerAngles(c.startEuler);
    t->SetLocalScale({1.0f, 2.0f, 0.5f});
  }
  Transform& target = *targets[0];
  Transform& twin = *targets[1];
  TweenSystem& tw = world.tweens();
  Tween tween;
  switch (c.shape) {
    case Shape::Move:
      tween = tw.Move(target, c.end, 1.0f);
      break;
    case Shape::MoveY:
      tween = tw.MoveY(target, c.end.y, 1.0f);
      break;
    case Shape::Rotate:
      tween = tw.Rotate(target, c.end, 1.0f, RotateMode::Fast);
      break;
    case Shape::LocalRotate:
      tween = tw.LocalRotate(target, c.end, 1.0f, RotateMode::Fast);
      break;
    case Shape::RotateEuler:
      tween = tw.Rotate(target, c.end, 1.0f, RotateMode::FastBeyond360);
      break;
    case Shape::LocalRotateEuler:
      tween = tw.LocalRotate(target, c.end, 1.0f, RotateMode::FastBeyond360);
      break;
  }
  tween.SetEase(c.ease);
  // The start values, as the tween reads them at its first advance (frame 1).
  poseParent(1);
  const glm::vec3 fromPosition = target.Position();
  const glm::quat fromRotation = target.Rotation();
  const glm::quat fromLocalRotation = target.LocalRotation();
  const glm::vec3 fromEuler = target.EulerAngles();
  const glm::vec3 fromLocalEuler = target.LocalEulerAngles();
  const glm::quat endRotation = EulerToQuat(c.end);
  // 64 frames of 1/64 s over 1 s: frame n is at time n / 64 exactly, the last at the end.
  for (int frame = 1; frame <= 64; ++frame) {
    if (frame > 1) poseParent(frame);
    world.Step(kFrame64);
    const bool atEnd = frame == 64;
    const float e = atEnd ? 1.0f : Evaluate(c.ease, static_cast<float>(frame) / 64.0f);
    switch (c.shape) {
      case Shape::Move:
        twin.SetPosition(atEnd ? c.end : glm::mix(fromPosition, c.end, e));
        break;
      case Shape::MoveY: {
        glm::vec3 p = twin.Position();
        p.y = atEnd ? c.end.y : fromPosition.y + (c.end.y - fromPosition.y) * e;
        twin.SetPosition(p);
        break;
      }
      case Shape::Rotate:
        twin.SetRotation(atEnd ? endRotation : glm::slerp(fromRotation, endRotation, e));
        break;
      case Shape::LocalRotate:
        twin.SetLocalRotation(atEnd ? endRotation : glm::slerp(fromLocalRotation, endRotation, e));
        break;
      case Shape::RotateEuler:
        twin.SetEulerAngles(atEnd ? c.end : glm::mix(fromEuler, c.end, e));
        break;
      case Shape::LocalRotateEuler:
        twin.SetLocalEulerAngles(atEnd ? c.end : glm::mix(fromLocalEuler, c.end, e));
        break;
    }
    ASSERT_TRUE(SameBits(target, twin)) << "frame " << frame;
  }
  EXPECT_FALSE(tween.IsActive());
}

const ExactCase kExactCases[] = {
    {"Move", Shape::Move, {0, 30, 0}, {4, -1, 2.5f}, false, Ease::Linear},
    {"Move", Shape::Move, {0, 30, 0}, {4, -1, 2.5f}, true, Ease::OutBack},
    {"MoveY", Shape::MoveY, {0, 0, 0}, {0, 3, 0}, true, Ease::OutQuad},
    {"Rotate", Shape::Rotate, {5, 30, 0}, {20, 140, 10}, false, Ease::OutQuad},
    {"Rotate", Shape::Rotate, {5, 30, 0}, {20, 140, 10}, true, Ease::OutBack},
    // The end on the far side of the sphere: slerp turns the other way round.
    {"Rotate the short way", Shape::Rotate, {0, 0, 0}, {0, 270, 0}, false, Ease::Linear},
    // Ends so close that slerp mixes them linearly.
    {"Rotate a hair", Shape::LocalRotate, {0, 40, 0}, {0, 40.001f, 0}, false, Ease::Linear},
    {"LocalRotate", Shape::LocalRotate, {30, 0, 60}, {0, 90, 0}, true, Ease::InOutQuad},
    // A whole turn about one axis, from a start read back with a negative zero.
    {"Turn", Shape::RotateEuler, {0, 90, 0}, {0, 360, 0}, false, Ease::OutQuad},
    {"Turn", Shape::RotateEuler, {0, 0, 0}, {0, 0, -360}, true, Ease::Linear},
    {"LocalTurn", Shape::LocalRotateEuler, {0, 0, 0}, {360, 0, 0}, true, Ease::OutBack},
    // Every angle on the move.
    {"Euler", Shape::RotateEuler, {10, 20, 30}, {400, -200, 90}, false, Ease::OutElastic},
    {"Euler", Shape::RotateEuler, {33, 47, 61}, {-290, 415, 170}, true, Ease::Linear},
    {"LocalEuler", Shape::LocalRotateEuler, {80, 10, 200}, {100, 370, -45}, false, Ease::OutQuad},
};
INSTANTIATE_TEST_SUITE_P(Tween, TransformTweenExact, ::testing::ValuesIn(kExactCases));

}  // namespace
}  // namespace pieces::test
