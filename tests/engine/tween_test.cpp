// Tweens and sequences (docs/architecture.md section 2, "Tweens").
#include <gtest/gtest.h>

#include <cmath>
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
                      DurationCase{0.0f, 1.0 / 60}));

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
  s.Append(tw.MoveX(o->transform(), 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
     mark("A");
   }))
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
  tw.NewSequence()
      .Append(tw.MoveX(o->transform(), 4.0f, 0.5f))
      .OnComplete([&] { sequenceDone = true; });
  world.Step(0.25);
  tw.Rewind(o->transform());
  for (int i = 0; i < 10 && !sequenceDone; ++i) world.Step(0.1);
  EXPECT_TRUE(sequenceDone);
  EXPECT_EQ(o->transform().Position().x, 4.0f);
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
