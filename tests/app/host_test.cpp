// The program host: the one frame clock of live play, and the program put together from a
// content folder.
#include <gtest/gtest.h>

#include <vector>

#include "app/host.h"
#include "game/register_games.h"

namespace pieces {
namespace {

TEST(FrameClock, OrdinaryFrameFirstAndAfterAGapElseTheTimeSinceTheLastFrame) {
  constexpr double kOrdinary = 1.0 / 60.0;
  struct Case {
    double start;     // the frame's start, seconds
    double duration;  // what the clock gives it
  };
  const std::vector<Case> frames = {
      {100.0, kOrdinary},  // the first frame, however late the clock started
      {100.02, 0.02},      // a 50 Hz display
      {100.027, 0.007},    // a fast one
      {100.127, 0.1},      // the longest frame stepped as it is
      {100.5, kOrdinary},  // a stall (a hidden tab, a dragged window) is one ordinary frame
      {100.49, 0.0},       // a clock that steps back never makes time run backwards
      {100.51, 0.02},
  };
  FrameClock clock;
  for (const Case& c : frames) {
    SCOPED_TRACE(c.start);
    EXPECT_NEAR(clock.Next(c.start), c.duration, 1e-9);
  }
}

TEST(Host, OpensTheContentAndStartsInSceneZeroSteppedByTheClock) {
  RegisterGameComponents();
  Host host;
  host.OpenContent(PIECES_CONTENT_DIR);
  EXPECT_TRUE(host.ContentProblems().empty());
  ASSERT_GT(host.world().SceneCount(), 0);
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(host.world().ActiveSceneIndex(), 0);
  host.Frame(5.0);
  host.Frame(5.05);
  EXPECT_EQ(host.world().frameCount(), 2u);
  EXPECT_NEAR(host.world().time(), 1.0 / 60.0 + 0.05, 1e-9);
}

}  // namespace
}  // namespace pieces
