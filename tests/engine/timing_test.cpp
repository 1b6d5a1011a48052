// Game time, waits and routines (docs/architecture.md section 2, "Time" and "Routines").
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "test_support.h"

namespace pieces::test {
namespace {

Routine WaitOnce(double seconds, std::uint64_t* resumedFrame, World* world) {
  co_await Wait(seconds);
  *resumedFrame = world->frameCount();
}

Routine WaitChain(double seconds, int count, std::vector<std::uint64_t>* frames, World* world) {
  for (int i = 0; i < count; ++i) {
    co_await Wait(seconds);
    frames->push_back(world->frameCount());
  }
}

Routine Forever(int* steps) {
  for (;;) {
    ++*steps;
    co_await NextFrame();
  }
}

// Starts body in the Update of the first frame (frame 1) and returns the owner.
Hook* StartInFirstUpdate(World& world, std::function<void(Hook&)> body) {
  auto* hook = world.scene().CreateGameObject("owner")->AddComponent<Hook>();
  hook->onUpdate = [body = std::move(body)](Hook& h) {
    if (h.world().frameCount() == 1) body(h);
  };
  return hook;
}

TEST(Time, GameTimeIsTheSumOfFrameDurations) {
  World world;
  for (int i = 0; i < 60; ++i) world.Step(kFrame120);
  EXPECT_NEAR(world.time(), 0.5, 1e-9);
  EXPECT_EQ(world.frameCount(), 60u);
  EXPECT_DOUBLE_EQ(world.deltaTime(), kFrame120);
}

struct WaitCase {
  double seconds;
  double dt;
  int framesAfterStart;
};

class WaitTiming : public ::testing::TestWithParam<WaitCase> {};

// A wait started in frame F resumes in frame F + n, the first frame at which the time
// since F has reached the wait.
TEST_P(WaitTiming, ResumesInTheFirstFrameAtOrAfterTheWait) {
  const WaitCase c = GetParam();
  World world;
  std::uint64_t resumed = 0;
  StartInFirstUpdate(world, [&](Hook& h) {
    h.world().routines().Start(h, WaitOnce(c.seconds, &resumed, &h.world()));
  });
  for (int i = 0; i < c.framesAfterStart + 5 && resumed == 0; ++i) world.Step(c.dt);
  EXPECT_EQ(resumed, 1u + static_cast<std::uint64_t>(c.framesAfterStart))
      << "Wait(" << c.seconds << ") at dt " << c.dt;
}

INSTANTIATE_TEST_SUITE_P(Frames, WaitTiming,
                         ::testing::Values(WaitCase{0.1, 1.0 / 120, 12},
                                           WaitCase{0.5, 1.0 / 120, 60}, WaitCase{0.1, 1.0 / 60, 6},
                                           WaitCase{0.5, 1.0 / 60, 30}, WaitCase{1.0, 1.0 / 60, 60},
                                           WaitCase{0.05, 1.0 / 30, 2}, WaitCase{0.0, 1.0 / 60, 1},
                                           WaitCase{-1.0, 1.0 / 60, 1},
                                           WaitCase{2.0, 1.0 / 144, 288}));

TEST(Routines, FirstStepRunsAtOnce) {
  World world;
  int steps = 0;
  auto* owner = world.scene().CreateGameObject("o")->AddComponent<Hook>();
  world.routines().Start(*owner, Forever(&steps));
  EXPECT_EQ(steps, 1);
  world.Step(kFrame120);
  EXPECT_EQ(steps, 2);
  world.Step(kFrame120);
  EXPECT_EQ(steps, 3);
}

// Eleven chained waits of 0.08 s end in the first frame at or after 0.88 s after the start,
// at 120 and at 60 frames per second, and at an irregular frame rate.
TEST(Routines, ChainedWaitsKeepTheirRhythm) {
  for (const double dt : {1.0 / 120, 1.0 / 60, 1.0 / 25}) {
    World world;
    std::vector<std::uint64_t> frames;
    StartInFirstUpdate(world, [&](Hook& h) {
      h.world().routines().Start(h, WaitChain(0.08, 11, &frames, &h.world()));
    });
    const double startTime = dt;  // started in frame 1
    while (frames.size() < 11 && world.frameCount() < 10000) world.Step(dt);
    ASSERT_EQ(frames.size(), 11u);
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(frames[static_cast<std::size_t>(i)],
                1u + static_cast<std::uint64_t>(ExpectedFrames(0.08 * (i + 1), dt)))
          << "wait " << i + 1 << " at dt " << dt;
    EXPECT_GE(world.time() - startTime, 0.88 - 1e-6);
    EXPECT_LT(world.time() - startTime - dt, 0.88 - 1e-6);
  }
}

TEST(Routines, LongFramesCatchUpOnTheChain) {
  World world;
  std::vector<std::uint64_t> frames;
  StartInFirstUpdate(world, [&](Hook& h) {
    h.world().routines().Start(h, WaitChain(0.1, 5, &frames, &h.world()));
  });
  world.Step(0.01);  // frame 1 starts the routine
  world.Step(0.35);  // 3 waits are due
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{2, 2, 2}));
  world.Step(0.2);
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{2, 2, 2, 3, 3}));
}

TEST(Routines, EndWhenOwnerDeactivated) {
  World world;
  int steps = 0;
  GameObject* o = world.scene().CreateGameObject("o");
  auto* owner = o->AddComponent<Hook>();
  world.routines().Start(*owner, Forever(&steps));
  world.Step(kFrame120);
  EXPECT_EQ(world.routines().Count(), 1u);
  o->SetActive(false);
  EXPECT_EQ(world.routines().Count(), 0u);
  const int before = steps;
  o->SetActive(true);
  for (int i = 0; i < 3; ++i) world.Step(kFrame120);
  EXPECT_EQ(steps, before);
}

TEST(Routines, EndWhenParentDeactivated) {
  World world;
  int steps = 0;
  GameObject* parent = world.scene().CreateGameObject("p");
  GameObject* child = world.scene().CreateGameObject("c", &parent->transform());
  auto* owner = child->AddComponent<Hook>();
  world.routines().Start(*owner, Forever(&steps));
  parent->SetActive(false);
  EXPECT_EQ(world.routines().Count(), 0u);
  parent->SetActive(true);
  world.Step(kFrame120);
  EXPECT_EQ(steps, 1);
}

// The routine deactivates its own object (or the object's parent) from inside one of its
// steps, waits, and something else activates the object again in LateUpdate of that frame:
// the routine ended at the deactivation and never resumes.
struct DeactivationCase {
  bool parentGoes;  // the parent is deactivated, not the owner's own object
  bool laterStep;   // in a resumed step, not the first one that Start runs
  bool nextFrame;   // then waits a frame, not a timed wait
};

Routine DeactivateThenCount(GameObject* target, DeactivationCase c, int* resumed) {
  if (c.laterStep) co_await NextFrame();
  target->SetActive(false);
  if (c.nextFrame)
    co_await NextFrame();
  else
    co_await Wait(0.05);
  ++*resumed;
}

TEST(Routines, EndWhenTheRoutineDeactivatesItsOwnObject) {
  for (const bool parentGoes : {false, true})
    for (const bool laterStep : {false, true})
      for (const bool nextFrame : {false, true}) {
        const DeactivationCase c{parentGoes, laterStep, nextFrame};
        SCOPED_TRACE(std::string(parentGoes ? "parent" : "own object") +
                     (laterStep ? ", resumed step" : ", first step") +
                     (nextFrame ? ", next frame" : ", timed wait"));
        World world;
        GameObject* parent = world.scene().CreateGameObject("parent");
        GameObject* o = world.scene().CreateGameObject("o", &parent->transform());
        GameObject* target = parentGoes ? parent : o;
        int resumed = 0;
        StartInFirstUpdate(world, [&](Hook& h) {
          h.transform().SetParent(&o->transform(), false);
          h.world().routines().Start(h, DeactivateThenCount(target, c, &resumed));
        });
        world.scene().CreateGameObject("reviver")->AddComponent<Hook>()->onLateUpdate = [&](Hook&) {
          target->SetActive(true);
        };
        for (int i = 0; i < 20; ++i) world.Step(kFrame120);
        EXPECT_EQ(resumed, 0);
        EXPECT_EQ(world.routines().Count(), 0u);
      }
}

TEST(Routines, EndWhenOwnerDestroyed) {
  for (const bool immediate : {false, true}) {
    World world;
    int steps = 0;
    GameObject* o = world.scene().CreateGameObject("o");
    auto* owner = o->AddComponent<Hook>();
    world.routines().Start(*owner, Forever(&steps));
    if (immediate) {
      world.DestroyImmediate(o);
    } else {
      world.Destroy(o);
      world.Step(kFrame120);  // the routine still runs in this frame
      EXPECT_EQ(steps, 2);
    }
    EXPECT_EQ(world.routines().Count(), 0u);
    const int before = steps;
    world.Step(kFrame120);
    EXPECT_EQ(steps, before);
  }
}

TEST(Routines, EndWhenOwnerComponentDestroyed) {
  World world;
  int steps = 0;
  GameObject* o = world.scene().CreateGameObject("o");
  auto* owner = o->AddComponent<Hook>();
  world.routines().Start(*owner, Forever(&steps));
  world.Destroy(owner);
  world.Step(kFrame120);
  const int before = steps;
  world.Step(kFrame120);
  EXPECT_EQ(steps, before);
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
  World a, b;
  a.random().Seed(42);
  b.random().Seed(42);
  for (int i = 0; i < 1000; ++i) {
    const int x = a.random().Range(3, 9);
    EXPECT_EQ(x, b.random().Range(3, 9));
    EXPECT_GE(x, 3);
    EXPECT_LT(x, 9);
    const double d = a.random().Value();
    EXPECT_EQ(d, b.random().Value());
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
}

}  // namespace
}  // namespace pieces::test
