// The connect line of the hex stack connect game: the range rule, back-tracking, stacks
// that cannot join, the touch feedback, the drawn line and the release.
#include <gtest/gtest.h>

#include "tests/game/hexstack_support.h"

namespace pieces::hexstack_test {
namespace {

// A level whose stacks have grown in, so their colliders can be touched.
struct LineLevel : HexStackLevel {
  explicit LineLevel(LevelOptions options = FiveByFive()) : HexStackLevel(std::move(options)) {
    Frames(60);
    sounds().clear();
  }
  static LevelOptions FiveByFive() {
    LevelOptions options;
    options.gridSizeX = 5;
    options.gridSizeY = 5;
    return options;
  }
};

TEST(HexStackLine, TheEightSurroundingPlacesAreInRangeAndTwoStepsAreNot) {
  struct Case {
    int dx, dy;
    bool joins;
  };
  const Case cases[] = {{1, 0, true},  {-1, 0, true},  {0, 1, true},  {0, -1, true},
                        {1, 1, true},  {-1, 1, true},  {1, -1, true}, {-1, -1, true},
                        {2, 0, false}, {0, -2, false}, {2, 1, false}, {-2, -2, false}};
  LineLevel level;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    GameObject* centre = level.StackAt(2, 2);
    GameObject* other = level.StackAt(2 + c.dx, 2 + c.dy);
    level.Press(centre);
    level.MoveTo(other);
    EXPECT_EQ(level.Line().size(), c.joins ? 2u : 1u);
    // Back onto the centre and release: a single stack costs nothing and changes nothing.
    level.MoveTo(centre);
    EXPECT_EQ(level.Line().size(), 1u);
    level.Release();
    EXPECT_TRUE(level.Line().empty());
    EXPECT_FALSE(level.matching().isStackingGoingon);
    EXPECT_EQ(level.manager().moveCount, 5);
  }
}

TEST(HexStackLine, AStackOutOfRangeAnswersEveryFrameAndNeverJoins) {
  LineLevel level;
  GameObject* start = level.StackAt(0, 0);
  GameObject* far = level.StackAt(2, 0);
  level.Press(start);
  EXPECT_EQ(level.SoundCount("ItemPlace"), 1);
  level.MoveTo(far);
  level.Frames(3);  // resting on it
  EXPECT_EQ(level.SoundCount("ItemPlace"), 5);
  EXPECT_EQ(level.Line(), std::vector<GameObject*>{start});
  // Each answer rewinds the punch before it could move and starts it again.
  EXPECT_EQ(level.world.tweens().CountFor(far->transform()), 1u);
  EXPECT_EQ(far->transform().LocalScale(), glm::vec3(1.0f));
  // Resting on a stack of the line gives no more feedback.
  level.MoveTo(start);
  level.Frames(3);
  EXPECT_EQ(level.SoundCount("ItemPlace"), 5);
}

TEST(HexStackLine, StacksOfAnotherColourAndEmptyBoardAreIgnored) {
  LineLevel level;
  GameObject* a = level.StackAt(1, 1);
  GameObject* painted = level.StackAt(2, 1);
  GameObject* b = level.StackAt(2, 2);
  level.Paint(painted);
  // Pressing on empty board and dragging onto a stack starts the line there.
  level.PressAt({5.0f, 5.0f});
  EXPECT_TRUE(level.Line().empty());
  EXPECT_EQ(level.SoundCount("ItemPlace"), 0);
  EXPECT_FALSE(level.line().gameObject().activeSelf());
  level.MoveTo(a);
  level.MoveTo(painted);
  EXPECT_EQ(level.SoundCount("ItemPlace"), 1);
  EXPECT_EQ(level.world.tweens().CountFor(painted->transform()), 0u);
  level.MoveTo(b);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b}));
  // The painted stack may start a line of its own colour, which the others cannot join.
  level.MoveTo(a);
  level.Release();
  EXPECT_EQ(level.manager().moveCount, 5);
  level.Press(painted);
  level.MoveTo(b);
  EXPECT_EQ(level.Line(), std::vector<GameObject*>{painted});
  EXPECT_TRUE(ColorsMatch(level.matching().currentColor, Color(0.1f, 0.3f, 0.9f, 1.0f)));
}

TEST(HexStackLine, BackTrackingUndoesOneStackPerStepAndEarlierStacksDoNothing) {
  LineLevel level;
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  GameObject* c = level.StackAt(2, 0);
  GameObject* d = level.StackAt(2, 1);
  level.Press(a);
  level.MoveTo(b);
  level.MoveTo(c);
  level.MoveTo(d);
  ASSERT_EQ(level.Line(), (std::vector<GameObject*>{a, b, c, d}));
  const int placed = level.SoundCount("ItemPlace");

  // Lift D a little so its move back to the board shows.
  d->transform().SetPosition(d->transform().Position() + glm::vec3(0, 0.05f, 0));
  level.MoveTo(c);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b, c}));
  level.Frames(24);
  EXPECT_NEAR(d->transform().Position().y, 0.0f, 1e-6f);
  // Touching A, which is not the stack before the last, does nothing.
  level.MoveTo(a);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b, c}));
  level.MoveTo(b);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b}));
  level.MoveTo(a);
  EXPECT_EQ(level.Line(), std::vector<GameObject*>{a});
  EXPECT_EQ(level.SoundCount("ItemPlace"), placed);  // undoing gives no feedback
  // From A alone the line may turn elsewhere.
  level.MoveTo(level.StackAt(1, 1));
  EXPECT_EQ(level.Line().size(), 2u);
}

TEST(HexStackLine, TheConnectionLineFollowsTheStacksUntilRelease) {
  LineLevel level;
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 1);
  EXPECT_FALSE(level.line().gameObject().activeSelf());
  level.Press(a);
  EXPECT_TRUE(level.line().gameObject().activeSelf());
  level.MoveTo(b);
  ASSERT_EQ(level.line().positionCount(), 2);
  EXPECT_EQ(level.line().positions[0], a->transform().Position());
  EXPECT_EQ(level.line().positions[1], b->transform().Position());
  level.Release();
  EXPECT_EQ(level.line().positionCount(), 0);
  EXPECT_FALSE(level.line().gameObject().activeSelf());
}

TEST(HexStackLine, ReleasingOneStackCostsNothingAndALineOfTwoCountsOneMove) {
  LineLevel level;
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.DrawLine({a});
  EXPECT_TRUE(level.Line().empty());
  EXPECT_EQ(level.manager().moveCount, 5);
  EXPECT_TRUE(a->activeSelf());

  level.DrawLine({a, b});
  EXPECT_EQ(level.manager().moveCount, 4);
  EXPECT_EQ(level.object("Canvas/Counter/MovesText").GetComponent<Text>()->text, "4");
  EXPECT_TRUE(level.matching().isStackingGoingon);
  level.Frames(60);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(HexStackLevel::Pieces(b), 6);
  // Nothing reads the moves counter: it goes below zero.
  for (int i = 0; i < 5; ++i) level.manager().CountMove();
  EXPECT_EQ(level.object("Canvas/Counter/MovesText").GetComponent<Text>()->text, "-1");
}

TEST(HexStackLine, StartMoveIgnoresAHeldPointerButNotALaterRelease) {
  LineLevel level;
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  GameObject* c = level.StackAt(2, 0);
  level.Press(a);
  level.MoveTo(b);
  level.matching().startMove = true;
  const int placed = level.SoundCount("ItemPlace");
  level.MoveTo(c);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b}));
  EXPECT_EQ(level.SoundCount("ItemPlace"), placed);
  // A press and a release in one frame is held in that frame, so its release waits too.
  level.world.input().QueuePointerUp(level.ScreenOf(c));
  level.world.input().QueuePointerDown(level.ScreenOf(c));
  level.world.input().QueuePointerUp(level.ScreenOf(c));
  level.world.Step(kDt);
  EXPECT_EQ(level.manager().moveCount, 5);
  EXPECT_FALSE(level.matching().isStackingGoingon);
  // A release in a frame of its own runs the release step on the line drawn before.
  level.Press(c);
  level.Release();
  EXPECT_EQ(level.manager().moveCount, 4);
  EXPECT_TRUE(level.matching().isStackingGoingon);
}

}  // namespace
}  // namespace pieces::hexstack_test
