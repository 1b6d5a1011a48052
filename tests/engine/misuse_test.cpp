// Misuse is a logged error, never a crash (docs/architecture.md section 2, "Objects" and "Log").
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "test_support.h"

namespace pieces::test {
namespace {

// An exception from one component's step ends that call only. The remaining components, the later
// steps of the frame and the next frame still run.
TEST(Misuse, DeadHandleInUpdateIsLoggedAndTheFrameGoesOn) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  GameObject* other = world.scene().CreateGameObject("Other");
  // The handle is taken while the object lives; DestroyImmediate then makes it dead at once, with
  // no frame in between.
  Ref<GameObject> dead(other);
  world.DestroyImmediate(other);
  int afterCount = 0, laterUpdates = 0, lateUpdates = 0;
  auto* faulty = world.scene().CreateGameObject("Faulty")->AddComponent<Hook>();
  faulty->onUpdate = [&](Hook&) {
    dead->name = "boom";  // throws DeadHandleError
    ++afterCount;
  };
  faulty->onLateUpdate = [&](Hook&) { ++lateUpdates; };
  // Created after Faulty, so its update comes after the one that throws and would be lost if the
  // exception ended the whole pass.
  world.scene().CreateGameObject("Later")->AddComponent<Hook>()->onUpdate = [&](Hook&) {
    ++laterUpdates;
  };
  world.Step(kFrame120);
  world.Step(kFrame120);
  EXPECT_EQ(afterCount, 0);
  EXPECT_EQ(laterUpdates, 2) << "later components still update";
  EXPECT_EQ(lateUpdates, 2);
  // One error for each of the two frames: the faulty component is not switched off after its first
  // failure, and its error is reported again each time.
  ASSERT_EQ(capture.Count(LogLevel::Error), 2);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Update of"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"Faulty\""));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "destroyed"));
}

TEST(Misuse, DeadHandleInOtherStepsIsLogged) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  Ref<GameObject> dead(world.scene().CreateGameObject("gone"));
  world.DestroyImmediate(dead.Get());
  auto* h = world.scene().CreateGameObject("h")->AddComponent<Hook>();
  // Reading a member is enough to throw, since the check is made when the handle is dereferenced.
  // The same lambda serves three steps, and the logged step name tells them apart.
  auto use = [&](Hook&) { (void)dead->name; };
  h->onStart = use;
  h->onLateUpdate = use;
  h->onDestroy = use;
  world.Step(kFrame120);
  // OnDestroy has to run while the sink is attached. Left to the world's teardown it would come
  // too late, because the sink is declared after the world and so is removed first.
  world.Destroy(&h->gameObject());
  world.Step(kFrame120);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Start of"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "LateUpdate of"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "OnDestroy of"));
}

// The handle is passed by value so the coroutine keeps its own copy across the wait. Waiting first
// makes the throw happen when a frame resumes the routine, not inside the Start call.
Routine UseDeadHandle(Ref<GameObject> dead) {
  co_await NextFrame();
  dead->name = "boom";
}

TEST(Misuse, DeadHandleInARoutineEndsItWithAnError) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  Ref<GameObject> dead(world.scene().CreateGameObject("gone"));
  world.DestroyImmediate(dead.Get());
  auto* h = world.scene().CreateGameObject("h")->AddComponent<Hook>();
  world.routines().Start(*h, UseDeadHandle(dead));
  world.Step(kFrame120);
  world.Step(kFrame120);
  // The routine is dropped after the throw rather than resumed again, which is also why there is
  // one error and not one per frame.
  EXPECT_EQ(world.routines().Count(), 0u);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "routine"));
}

// A tween whose target is destroyed while it runs ends quietly: no completion, no error.
TEST(Misuse, TweenTargetDestroyedWhileRunningEndsQuietly) {
  // The two ways differ in timing: DestroyImmediate removes the target before the next Step, while
  // after Destroy it stays until that Step ends, so the tweens meet a target already marked as
  // destroyed.
  for (const bool immediate : {false, true}) {
    World world;
    CaptureSink capture;
    ScopedLogSink scoped(capture);
    GameObject* o = world.scene().CreateGameObject("o");
    int completions = 0;
    world.tweens().Move(o->transform(), {1, 1, 1}, 0.5f).OnComplete([&] { ++completions; });
    world.tweens().PunchScale(o->transform(), {1, 1, 1}, 0.5f).OnComplete([&] { ++completions; });
    world.Step(0.1);
    if (immediate)
      world.DestroyImmediate(o);
    else
      world.Destroy(o);
    // 20 steps of 0.1 s make 2 s, far past the 0.5 s duration, so a completion that was merely
    // late would still be counted.
    for (int i = 0; i < 20; ++i) world.Step(0.1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(world.tweens().ActiveCount(), 0u);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0);
  }
}

// The same for an item of a sequence: the item ends without its completion, the sequence
// runs on and completes.
TEST(Misuse, SequenceItemTargetDestroyedEndsTheItemQuietly) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  GameObject* doomed = world.scene().CreateGameObject("doomed");
  GameObject* kept = world.scene().CreateGameObject("kept");
  int itemCompletions = 0;
  bool sequenceDone = false;
  TweenSystem& tw = world.tweens();
  // Join places the second move beside the first, so both span the same 0.5 s and the sequence
  // still has a live item after the first loses its target.
  tw.NewSequence()
      .Append(tw.MoveX(doomed->transform(), 1.0f, 0.5f).OnComplete([&] { ++itemCompletions; }))
      .Join(tw.MoveX(kept->transform(), 1.0f, 0.5f))
      .OnComplete([&] { sequenceDone = true; });
  world.Step(0.1);
  world.DestroyImmediate(doomed);
  for (int i = 0; i < 10; ++i) world.Step(0.1);
  EXPECT_EQ(itemCompletions, 0);
  EXPECT_TRUE(sequenceDone);
  EXPECT_EQ(kept->transform().Position().x, 1.0f);
  EXPECT_EQ(capture.Count(LogLevel::Error), 0);
}

// Killing an item of a sequence by its handle must not disturb the tween that reuses its slot.
TEST(Misuse, KilledSequenceItemDoesNotReachTheTweenReusingItsSlot) {
  World world;
  GameObject* a = world.scene().CreateGameObject("a");
  GameObject* b = world.scene().CreateGameObject("b");
  TweenSystem& tw = world.tweens();
  Tween item = tw.MoveX(a->transform(), 5.0f, 1.0f);
  Sequence s = tw.NewSequence();
  s.Append(item);
  world.Step(0.1);
  // This frees the item's slot while the sequence that holds the item is still running; the next
  // tween made takes the slot over.
  item.Kill();
  const float xAtKill = a->transform().Position().x;
  std::uint64_t reusedDoneFrame = 0;
  Tween reused = tw.MoveY(b->transform(), 2.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
    reusedDoneFrame = world.frameCount();
  });
  world.Step(0.1);
  world.Step(0.1);  // the reused tween is 0.2 s in; the sequence 0.3 s
  // With linear easing the value can be worked out: 0.2 s of 0.5 s towards 2.0 is 0.8. If the
  // sequence still drove the slot, its own 0.3 s would show here instead.
  EXPECT_NEAR(b->transform().Position().y, 0.8f, 1e-4f);
  s.Kill();
  EXPECT_TRUE(reused.IsActive()) << "killing the sequence must not kill the reused slot";
  // The limit of 10 steps makes a tween that never completes fail the check below instead of
  // looping forever.
  for (int i = 0; i < 10 && reusedDoneFrame == 0; ++i) world.Step(0.1);
  EXPECT_EQ(reusedDoneFrame, 6u);  // made after frame 1: 0.5 s at 0.1 s frames, frames 2..6
  EXPECT_EQ(b->transform().Position(), glm::vec3(0, 2, 0));
  EXPECT_EQ(a->transform().Position().x, xAtKill) << "the killed item stays where it was";
}

class BadFrameDuration : public ::testing::TestWithParam<double> {};

// A NaN, infinite or negative frame duration is one error line and counts as 0.
TEST_P(BadFrameDuration, IsOneErrorLineAndCountsAsZero) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  GameObject* o = world.scene().CreateGameObject("o");
  world.tweens().MoveX(o->transform(), 1.0f, 1.0f);
  int updates = 0;
  o->AddComponent<Hook>()->onUpdate = [&](Hook&) { ++updates; };
  // A good frame first gives the time and the position non-zero values, so a duration counted as 0
  // can be told from a reset.
  world.Step(0.25);
  const float x = o->transform().Position().x;
  world.Step(GetParam());
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "frame duration"));
  EXPECT_DOUBLE_EQ(world.time(), 0.25);
  EXPECT_EQ(world.deltaTime(), 0.0);
  // The bad frame is still a frame: it is counted and Update runs, while the time and the tween
  // stand still.
  EXPECT_EQ(world.frameCount(), 2u);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(o->transform().Position().x, x);
  // A NaN that had got into the time or the tween would spoil every later sum, so one more good
  // frame shows that nothing stuck.
  world.Step(0.25);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(std::isfinite(o->transform().Position().x));
}

// NaN compares false with everything, so a test for negative values alone would let it through, as
// it would positive infinity.
INSTANTIATE_TEST_SUITE_P(Values, BadFrameDuration,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(), -0.016,
                                           -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::infinity()));

TEST(Misuse, LoadSceneOutOfRangeIsAnError) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  // No scene source is set, so there is no scene 3. The count is taken after a full Step and
  // covers both the request and the end of the frame.
  world.LoadScene(3);
  world.Step(kFrame120);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "not in the build list"));
}

TEST(Log, SinksReceiveLinesInOrderUntilRemoved) {
  CaptureSink a;
  {
    // The inner block ends the sink's registration while the capture itself lives on, so its lines
    // can still be read after the fourth message has gone elsewhere.
    ScopedLogSink scoped(a);
    pieces::Log::Info("one");
    pieces::Log::Warning("two");
    pieces::Log::Error("three");
  }
  pieces::Log::Error("not captured");
  ASSERT_EQ(a.Lines().size(), 3u);
  EXPECT_EQ(a.Lines()[0].level, LogLevel::Info);
  EXPECT_EQ(a.Lines()[1].text, "two");
  EXPECT_EQ(a.Count(LogLevel::Error), 1);
  EXPECT_FALSE(a.Contains(LogLevel::Error, "not captured"));
}

}  // namespace
}  // namespace pieces::test
