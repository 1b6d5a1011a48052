// The world's pause (engine/core/world.h): while paused, the level's routines, tweens and
// frame steps stand still and go on where they were when the pause ends; a component that
// runs while paused (the menu over the level) keeps its steps.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "test_support.h"

namespace pieces::test {
namespace {

constexpr double kDt = 1.0 / 120.0;

// A hook that keeps its steps while the world is paused.
class PauseProofHook final : public Hook {
 public:
  bool RunsWhilePaused() const override { return true; }
};

Routine WaitThenMark(double seconds, double* doneAt, World* world) {
  co_await Wait(seconds);
  *doneAt = world->time();
}

// Frame by frame, each one waiting for one next frame.
Routine CountFrames(int* steps) {
  for (;;) {
    co_await NextFrame();
    ++*steps;
  }
}

struct PauseCase {
  const char* what;
  double pauseAt;   // time at which the pause is asked for (0 for none)
  double pauseFor;  // how long it lasts
  double doneAt;    // when each of the three started at 0 completes
};

class PauseTiming : public ::testing::TestWithParam<PauseCase> {};

// A routine waiting 1 s, a tween of 1 s and a sequence of 1 s, all started at 0, are late
// by exactly the time the world was paused.
TEST_P(PauseTiming, RoutinesTweensAndSequencesAreLateByThePause) {
  const PauseCase c = GetParam();
  World world;
  GameObject* mover = world.scene().CreateGameObject("mover");
  GameObject* sequenced = world.scene().CreateGameObject("sequenced");
  auto* owner = world.scene().CreateGameObject("owner")->AddComponent<Hook>();
  double routineDone = -1.0, tweenDone = -1.0, sequenceDone = -1.0;
  world.routines().Start(*owner, WaitThenMark(1.0, &routineDone, &world));
  TweenSystem& tw = world.tweens();
  tw.MoveX(mover->transform(), 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] {
    tweenDone = world.time();
  });
  tw.NewSequence()
      .Append(tw.MoveX(sequenced->transform(), 1.0f, 0.4f))
      .AppendInterval(0.2f)
      .Append(tw.MoveZ(sequenced->transform(), 1.0f, 0.4f))
      .OnComplete([&] { sequenceDone = world.time(); });

  float xWhenPaused = -1.0f;
  while (world.time() < 3.0 - 1e-9) {
    const double t = world.time();
    if (c.pauseFor > 0.0 && std::abs(t - c.pauseAt) < 1e-6) {
      world.SetPaused(true);
      xWhenPaused = mover->transform().Position().x;
    }
    if (c.pauseFor > 0.0 && std::abs(t - (c.pauseAt + c.pauseFor)) < 1e-6) {
      EXPECT_FLOAT_EQ(mover->transform().Position().x, xWhenPaused) << c.what;
      EXPECT_NEAR(world.levelTime(), c.pauseAt, 1e-6) << c.what;
      world.SetPaused(false);
    }
    world.Step(kDt);
  }
  EXPECT_NEAR(routineDone, c.doneAt, 1e-6) << c.what << ": the routine";
  EXPECT_NEAR(tweenDone, c.doneAt, 1e-6) << c.what << ": the tween";
  EXPECT_NEAR(sequenceDone, c.doneAt, 1e-6) << c.what << ": the sequence";
  EXPECT_FLOAT_EQ(mover->transform().Position().x, 1.0f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PauseTiming,
                         ::testing::Values(PauseCase{"no pause", 0.0, 0.0, 1.0},
                                           PauseCase{"0.5 s at 0.3 s", 0.3, 0.5, 1.5},
                                           PauseCase{"0.25 s at 0.6 s", 0.6, 0.25, 1.25},
                                           PauseCase{"1 s at 0.9 s", 0.9, 1.0, 2.0}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// The level's frame steps stop while paused (so does its input: it reads it in Update);
// the menu's go on. A frame waiting routine does not count the paused frames.
TEST(Pause, OnlyWhatRunsWhilePausedGetsItsSteps) {
  World world;
  int levelUpdates = 0, levelLateUpdates = 0, menuUpdates = 0, frames = 0;
  auto* level = world.scene().CreateGameObject("level")->AddComponent<Hook>();
  level->onUpdate = [&](Hook&) { ++levelUpdates; };
  level->onLateUpdate = [&](Hook&) { ++levelLateUpdates; };
  auto* menu = world.scene().CreateGameObject("menu")->AddComponent<PauseProofHook>();
  menu->onUpdate = [&](Hook&) { ++menuUpdates; };
  world.routines().Start(*level, CountFrames(&frames));

  for (int i = 0; i < 3; ++i) world.Step(kDt);
  world.SetPaused(true);
  for (int i = 0; i < 5; ++i) world.Step(kDt);
  EXPECT_TRUE(world.paused());
  EXPECT_EQ(levelUpdates, 3);
  EXPECT_EQ(levelLateUpdates, 3);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(menuUpdates, 8);
  EXPECT_NEAR(world.time(), 8 * kDt, 1e-9) << "the world's clock goes on";
  EXPECT_NEAR(world.levelTime(), 3 * kDt, 1e-9) << "the level's stands";

  world.SetPaused(false);
  for (int i = 0; i < 2; ++i) world.Step(kDt);
  EXPECT_EQ(levelUpdates, 5);
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(menuUpdates, 10);
}

// A component made while paused starts only once the level runs again, unless it runs
// while paused.
TEST(Pause, StartWaitsForTheLevelToRun) {
  World world;
  world.SetPaused(true);
  int levelStarts = 0, menuStarts = 0;
  world.scene().CreateGameObject("level")->AddComponent<Hook>()->onStart = [&](Hook&) {
    ++levelStarts;
  };
  world.scene().CreateGameObject("menu")->AddComponent<PauseProofHook>()->onStart = [&](Hook&) {
    ++menuStarts;
  };
  world.Step(kDt);
  EXPECT_EQ(levelStarts, 0);
  EXPECT_EQ(menuStarts, 1);
  world.SetPaused(false);
  world.Step(kDt);
  EXPECT_EQ(levelStarts, 1);
}

// The pause asked for during a frame holds from the next frame: the frame that asked runs
// the level in full.
TEST(Pause, TakesEffectFromTheNextFrame) {
  World world;
  int levelUpdates = 0;
  auto* menu = world.scene().CreateGameObject("menu")->AddComponent<PauseProofHook>();
  menu->onUpdate = [&](Hook& h) {
    if (h.world().frameCount() == 2) h.world().SetPaused(true);
  };
  world.scene().CreateGameObject("level")->AddComponent<Hook>()->onUpdate = [&](Hook&) {
    ++levelUpdates;
  };
  for (int i = 0; i < 4; ++i) world.Step(kDt);
  EXPECT_EQ(levelUpdates, 2);
}

}  // namespace
}  // namespace pieces::test
