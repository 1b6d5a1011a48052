// The merge, clear and refill sequences of the hex stack connect game, and the level
// manager around them: timelines of jumps, shrinks and refills, the counters, the win, and
// the overlap of a new merge with a running clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "tests/game/hexstack_support.h"

namespace pieces::hexstack_test {
namespace {

constexpr double kTol = 1e-6;

LevelOptions Board(int pieces, int maxUnlockCount = 30) {
  LevelOptions options;
  options.gridSizeX = 4;
  options.gridSizeY = 3;
  options.kinds = {StackKind{"StackRed", {0.9f, 0.2f, 0.2f, 1.0f}, pieces, 24}};
  options.maxUnlockCount = maxUnlockCount;
  return options;
}

struct MergeLevel : HexStackLevel {
  // Starts once the opening sequence is over, so nothing else moves the side bars.
  explicit MergeLevel(LevelOptions options) : HexStackLevel(std::move(options)) {
    RunUntil(4.3);
    sounds().clear();
  }
  // Draws a line, rests on its last stack until its punch is over, and releases; returns
  // the game time of the release frame.
  double Merge(const std::vector<GameObject*>& stacks) {
    Press(stacks.front());
    for (std::size_t i = 1; i < stacks.size(); ++i) MoveTo(stacks[i]);
    Frames(36);
    Release();
    return world.time();
  }
  bool OnBoard(const GameObject* stack) const {
    const auto& all = grid().allTiles;
    return std::find(all.begin(), all.end(), stack) != all.end();
  }
  std::string Counter() const {
    return world.scene().FindPath("Canvas/Counter/CounterText")->GetComponent<Text>()->text;
  }
};

// Times t0, t0 + step, ... of n events.
std::vector<double> Every(double t0, double step, int n) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) times.push_back(t0 + step * i);
  return times;
}

// Each event at the first frame at or after its due time.
void ExpectTimes(const std::vector<double>& actual, const std::vector<double>& due) {
  ASSERT_EQ(actual.size(), due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    EXPECT_GE(actual[i], due[i] - kTol) << i;
    EXPECT_LT(actual[i], due[i] + kDt - kTol) << i;
  }
}

TEST(HexStackMerge, ALineOfTwoPoursThePiecesOntoTheLastStack) {
  MergeLevel level(Board(4));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.SetPieces(a, 3);
  const std::vector<Ref<GameObject>> fromA = HexStackLevel::Hexa(a).tiles;
  const std::vector<Ref<GameObject>> ownB = HexStackLevel::Hexa(b).tiles;

  const double t0 = level.Merge({a, b});
  ExpectTimes(level.SoundTimes("TicketPurchase"), {t0});
  EXPECT_TRUE(level.matching().isStackingGoingon);
  // Input is not taken while the merge runs.
  const int placed = level.SoundCount("ItemPlace");
  level.Press(level.StackAt(3, 2));
  level.Release();
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{a, b}));
  EXPECT_EQ(level.SoundCount("ItemPlace"), placed);
  EXPECT_EQ(level.manager().moveCount, 4);

  level.RunUntil(t0 + 0.3 - kDt);
  ExpectTimes(level.SoundTimes("TicketPurchase"), Every(t0, 0.1, 3));
  EXPECT_TRUE(a->activeSelf());
  level.Frames(1);  // 0.1 s after the third jump started
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(level.OnBoard(a));
  EXPECT_FALSE(level.matching().isStackingGoingon);
  EXPECT_TRUE(level.Line().empty());
  EXPECT_TRUE(level.matching().spawnNewPos.empty());
  GameObject* refill = level.StackAt(0, 0);
  ASSERT_NE(refill, nullptr);
  EXPECT_NE(refill, a);
  EXPECT_EQ(level.grid().allTiles.back(), refill);
  EXPECT_EQ(refill->transform().Parent(), &level.object("Stacks").transform());
  EXPECT_EQ(level.world.tweens().CountFor(refill->transform()), 1u);  // its punch
  EXPECT_EQ(level.grid().allTiles.size(), 12u);

  // B holds its own pieces and then A's, the last of A's list first.
  const std::vector<Ref<GameObject>> expected = {ownB[0],  ownB[1],  ownB[2], ownB[3],
                                                 fromA[2], fromA[1], fromA[0]};
  EXPECT_EQ(HexStackLevel::Hexa(b).tiles, expected);
  EXPECT_EQ(level.matching().fullyCreated.Get(), &HexStackLevel::Hexa(b));

  level.RunUntil(t0 + 0.2 + 0.5);  // the last jump has landed
  const HexaTiles& onB = HexStackLevel::Hexa(b);
  for (std::size_t k = 0; k < onB.tiles.size(); ++k) {
    EXPECT_LT(glm::distance(onB.tiles[k]->transform().Position(), onB.stackPos[k]->Position()),
              1e-4f)
        << k;
    EXPECT_EQ(onB.tiles[k]->transform().Parent(), &b->transform());
  }
  level.Frames(120);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_TRUE(level.OnBoard(b));
  EXPECT_EQ(level.SoundCount("ItemPick"), 0);
  EXPECT_EQ(level.Counter(), "0/30");
}

TEST(HexStackMerge, PiecesArcAndTurnOnTheirWay) {
  MergeLevel level(Board(1));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(0, 1);
  Transform& piece = HexStackLevel::Hexa(a).tiles[0]->transform();
  level.Merge({a, b});
  float highest = 0.0f;
  bool turned = false;
  for (int i = 0; i < 60; ++i) {
    level.Frames(1);
    highest = std::max(highest, piece.Position().y);
    turned = turned || std::abs(piece.EulerAngles().z) > 90.0f;
  }
  EXPECT_GT(highest, 2.0f);
  EXPECT_TRUE(turned);
  EXPECT_NEAR(glm::dot(piece.Rotation() * glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)), 1.0f, 1e-4f);
}

TEST(HexStackMerge, AnEmptyStackSendsNothingAndIsStillRefilled) {
  MergeLevel level(Board(3));
  // First in the line: nothing to send, so it leaves the board in the release frame.
  GameObject* empty = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.SetPieces(empty, 0);
  level.Merge({empty, b});
  EXPECT_FALSE(empty->activeSelf());
  EXPECT_FALSE(level.matching().isStackingGoingon);
  EXPECT_EQ(level.SoundCount("TicketPurchase"), 0);
  EXPECT_NE(level.StackAt(0, 0), nullptr);
  EXPECT_EQ(HexStackLevel::Pieces(b), 3);

  // Inside a line it passes on what reached it.
  GameObject* c = level.StackAt(0, 2);
  GameObject* middle = level.StackAt(1, 2);
  GameObject* d = level.StackAt(2, 2);
  level.SetPieces(middle, 0);
  level.Frames(1);
  level.Merge({c, middle, d});
  level.Frames(120);
  EXPECT_FALSE(c->activeSelf());
  EXPECT_FALSE(middle->activeSelf());
  EXPECT_EQ(HexStackLevel::Pieces(middle), 0);
  EXPECT_EQ(HexStackLevel::Pieces(d), 6);
  EXPECT_NE(level.StackAt(1, 2), nullptr);
  EXPECT_EQ(level.grid().allTiles.size(), 12u);
}

TEST(HexStackMerge, TenPiecesStayAndElevenAreCleared) {
  struct Case {
    int first, second;
    bool cleared;
  };
  for (const Case c : {Case{5, 5, false}, Case{5, 6, true}, Case{4, 9, true}}) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
    MergeLevel level(Board(9));
    GameObject* a = level.StackAt(0, 0);
    GameObject* b = level.StackAt(1, 1);
    level.SetPieces(a, c.first);
    level.SetPieces(b, c.second);
    level.Merge({a, b});
    level.Frames(500);
    EXPECT_EQ(b->activeSelf(), !c.cleared);
    EXPECT_EQ(level.OnBoard(b), !c.cleared);
    const int total = c.first + c.second;
    EXPECT_EQ(level.manager().currentUnlockCount, c.cleared ? total : 0);
    EXPECT_EQ(level.SoundCount("ItemPick"), c.cleared ? total : 0);
    EXPECT_TRUE(level.manager().tiles.empty());
    EXPECT_EQ(level.matching().fullyCreated.Get(), c.cleared ? nullptr : &HexStackLevel::Hexa(b));
  }
}

TEST(HexStackMerge, AFullStackJumpsToTheCollectionThenShrinksAndItsPlaceIsRefilled) {
  MergeLevel level(Board(6));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.SetPieces(a, 5);
  const double t0 = level.Merge({a, b});
  const std::vector<Ref<GameObject>> pieces = [&] {
    level.RunUntil(t0 + 0.5);
    return HexStackLevel::Hexa(b).tiles;
  }();
  ASSERT_EQ(pieces.size(), 11u);
  const double jumps = t0 + 0.5;
  const double clear = jumps + 1.1;

  level.RunUntil(clear - kDt);
  ExpectTimes(level.SoundTimes("TicketPurchase"), Every(t0, 0.1, 16));
  EXPECT_EQ(level.manager().tiles.size(), 11u);
  EXPECT_EQ(level.manager().tiles.front(), pieces.back());  // the top piece goes to slot 0
  EXPECT_EQ(level.StackAt(1, 0), b);                        // not refilled yet
  EXPECT_EQ(level.SoundCount("ItemPick"), 0);

  level.Frames(1);  // the clear starts and the place is refilled
  EXPECT_EQ(level.SoundCount("ItemPick"), 1);
  EXPECT_EQ(level.Counter(), "1/30");
  GameObject* refill = level.StackAt(1, 0);
  ASSERT_NE(refill, b);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_TRUE(level.OnBoard(b));

  level.RunUntil(jumps + 1.0 + 0.5);  // every jump has landed
  const auto& slots = level.manager().stackPos;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const glm::vec3 slot = slots[pieces.size() - 1 - i]->Position();
    EXPECT_LT(glm::distance(glm::vec2(pieces[i]->transform().Position().x,
                                      pieces[i]->transform().Position().z),
                            glm::vec2(slot.x, slot.z)),
              1e-4f)
        << i;
  }
  EXPECT_EQ(pieces[0]->transform().LocalScale(), glm::vec3(0.0f));  // shrunk first
  EXPECT_NE(pieces[10]->transform().LocalScale(), glm::vec3(0.0f));

  level.RunUntil(clear + 1.1 - kDt);
  ExpectTimes(level.SoundTimes("ItemPick"), Every(clear, 0.1, 11));
  EXPECT_EQ(level.Counter(), "11/30");
  EXPECT_TRUE(b->activeSelf());
  level.Frames(1);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_FALSE(level.OnBoard(b));
  EXPECT_TRUE(level.manager().tiles.empty());
  EXPECT_EQ(level.matching().fullyCreated.Get(), nullptr);
  EXPECT_FALSE(level.manager().isGameisFinished);
  EXPECT_EQ(level.grid().allTiles.size(), 12u);
}

TEST(HexStackMerge, TheCounterStopsAtItsMaximumAndTheWinComesWhenTheClearEnds) {
  MergeLevel level(Board(6, 5));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.SetPieces(a, 5);
  const double t0 = level.Merge({a, b});
  const double clear = t0 + 0.5 + 1.1;
  Transform& counter = level.object("Canvas/Counter/CounterText").transform();

  level.RunUntil(clear + 0.4);  // the fifth shrink
  EXPECT_EQ(level.Counter(), "5/5");
  EXPECT_EQ(level.world.tweens().CountFor(counter), 1u);
  level.RunUntil(clear + 0.8);  // more shrinks: no count, no punch
  EXPECT_EQ(level.Counter(), "5/5");
  EXPECT_EQ(level.manager().currentUnlockCount, 5);
  EXPECT_EQ(level.world.tweens().CountFor(counter), 0u);
  EXPECT_FALSE(level.manager().isGameisFinished);
  EXPECT_FALSE(level.object("UnlockObject").activeSelf());

  GameObject* refill = level.StackAt(1, 0);  // made while the level still ran
  ASSERT_NE(refill, b);
  level.RunUntil(clear + 1.1);
  EXPECT_TRUE(level.manager().isGameisFinished);
  EXPECT_FALSE(level.object("UnlockImage").activeSelf());
  EXPECT_TRUE(level.object("UnlockObject").activeSelf());
  EXPECT_TRUE(level.object("LastCamera").activeSelf());
  ASSERT_EQ(level.effects().size(), 1u);
  EXPECT_EQ(level.effects()[0].object, "Poof");
  EXPECT_EQ(level.SoundCount("FoodPurchase"), 1);
  const double won = level.world.time();
  const int placed = level.SoundCount("ItemPlace");
  // Input stops with the win.
  level.Press(level.StackAt(2, 2));
  level.MoveTo(level.StackAt(2, 1));
  EXPECT_TRUE(level.Line().empty());
  level.Release();
  EXPECT_EQ(level.manager().moveCount, 4);
  EXPECT_EQ(level.SoundCount("ItemPlace"), placed);

  level.Frames(30);
  for (const Ref<GameObject>& stack : level.grid().allTiles)
    EXPECT_EQ(stack->transform().LocalScale(), glm::vec3(0.0f)) << stack->name;
  EXPECT_EQ(refill->transform().LocalScale(), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(level.object("Canvas/Counter").GetComponent<CanvasGroup>()->alpha, 0.0f);
  EXPECT_FLOAT_EQ(level.object("Canvas/LeftBar").GetComponent<RectTransform>()->anchoredPosition.x,
                  -500.0f);
  EXPECT_FLOAT_EQ(level.object("Canvas/RightBar").GetComponent<RectTransform>()->anchoredPosition.x,
                  500.0f);

  GameObject& completed = level.object("Canvas/Completed");
  level.RunUntil(won + 3.0 - kDt);
  EXPECT_FALSE(completed.activeSelf());
  level.Frames(1);
  EXPECT_TRUE(completed.activeSelf());
  level.RunUntil(won + 3.5);
  EXPECT_FLOAT_EQ(completed.GetComponent<CanvasGroup>()->alpha, 1.0f);
}

// The level of the win tests: a line of a (5 pieces) and b (6) clears 11 pieces, which is
// the goal; the win comes when the clear ends, 2.7 s after the release.
struct WinLevel : MergeLevel {
  WinLevel() : MergeLevel(Board(6, 5)) {
    a = StackAt(0, 0);
    b = StackAt(1, 0);
    SetPieces(a, 5);
    win = Merge({a, b}) + 0.5 + 1.1 + 1.1;
  }
  // Frames until the level is won; false if it was won before the frame that starts then.
  bool RunUntilJustBefore(double seconds) {
    RunUntil(win - seconds);
    return !manager().isGameisFinished;
  }
  GameObject* a;
  GameObject* b;
  double win;
};

// Stacks whose punch still runs when the level is won (touched in the last frames, resting
// under the finger, or refilled just before) shrink away with the rest of the board and
// stay shrunk: the punch does not bring them back once the shrink is over.
TEST(HexStackMerge, EveryStackOnTheBoardStaysShrunkAfterTheWin) {
  struct Case {
    const char* what;
    std::function<void(WinLevel&)> act;
  };
  const Case cases[] = {
      {"a stack touched just before the win",
       [](WinLevel& level) {
         ASSERT_TRUE(level.RunUntilJustBefore(0.05));
         level.Press(level.StackAt(3, 2));
       }},
      {"a stack of the line's colour out of reach under a resting finger",
       [](WinLevel& level) {
         ASSERT_TRUE(level.RunUntilJustBefore(0.3));
         level.Press(level.StackAt(3, 2));
         level.MoveTo(level.StackAt(1, 2));
         EXPECT_EQ(level.Line().size(), 1u);
       }},
      {"a stack refilled just before the win",
       [](WinLevel& level) {
         GameObject* c = level.StackAt(2, 2);
         level.SetPieces(c, 1);
         ASSERT_TRUE(level.RunUntilJustBefore(0.15));
         level.DrawLine({c, level.StackAt(2, 1)});
         level.RunUntil(level.win - 0.02);
         ASSERT_NE(level.StackAt(2, 2), c);
         ASSERT_FALSE(level.manager().isGameisFinished);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinLevel level;
    c.act(level);
    level.RunUntil(level.win + 0.02);
    ASSERT_TRUE(level.manager().isGameisFinished);
    level.RunUntil(level.win + 1.0);
    for (const Ref<GameObject>& stack : level.grid().allTiles)
      EXPECT_EQ(stack->transform().LocalScale(), glm::vec3(0.0f)) << stack->name;
  }
}

// A win that comes while the finger is drawing a line puts the line away: nothing is left
// drawn over the reveal and the completion panel, and the later release changes nothing.
TEST(HexStackMerge, AWinDuringADragClearsTheLine) {
  struct Drag {
    const char* what;
    std::vector<std::pair<int, int>> places;  // pressed first, then dragged over
  };
  const Drag drags[] = {
      {"one stack touched", {{3, 2}}},
      {"a line of two", {{3, 2}, {2, 2}}},
      {"a line of three", {{3, 2}, {2, 2}, {2, 1}}},
      {"one stack, resting on one out of reach", {{3, 2}, {1, 2}}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.what);
    const auto& drag = d.places;
    WinLevel level;
    ASSERT_TRUE(level.RunUntilJustBefore(0.1));
    level.Press(level.StackAt(drag[0].first, drag[0].second));
    for (std::size_t i = 1; i < drag.size(); ++i)
      level.MoveTo(level.StackAt(drag[i].first, drag[i].second));
    ASSERT_TRUE(level.line().gameObject().activeSelf());
    ASSERT_FALSE(level.Line().empty());
    while (!level.manager().isGameisFinished && level.world.time() < level.win + 0.1)
      level.Frames(1);
    ASSERT_TRUE(level.manager().isGameisFinished);
    // In the frame of the win.
    EXPECT_FALSE(level.line().gameObject().activeSelf());
    EXPECT_EQ(level.line().positionCount(), 0);
    EXPECT_TRUE(level.Line().empty());
    level.RunUntil(level.win + 3.6);
    EXPECT_TRUE(level.object("Canvas/Completed").activeSelf());
    EXPECT_FALSE(level.line().gameObject().activeSelf());
    level.Release();
    EXPECT_FALSE(level.line().gameObject().activeSelf());
    EXPECT_EQ(level.line().positionCount(), 0);
    EXPECT_EQ(level.manager().moveCount, 4);
  }
}

TEST(HexStackMerge, ACounterAlreadyAtItsMaximumWinsAtTheEndOfTheFirstClear) {
  LevelOptions options = Board(6, 30);
  options.currentUnlockCount = 30;
  MergeLevel level(options);
  EXPECT_EQ(level.Counter(), "30/30");
  GameObject* a = level.StackAt(0, 0);
  level.SetPieces(a, 1);
  level.Merge({a, level.StackAt(0, 1)});  // 7 pieces: no clear, no win
  level.Frames(200);
  EXPECT_FALSE(level.manager().isGameisFinished);
  GameObject* c = level.StackAt(2, 0);
  level.SetPieces(c, 5);
  level.Merge({c, level.StackAt(3, 0)});
  level.Frames(400);
  EXPECT_TRUE(level.manager().isGameisFinished);
  EXPECT_EQ(level.Counter(), "30/30");
}

TEST(HexStackMerge, TheOpeningSequenceAndTheCountersBeforeTheFirstFrame) {
  HexStackLevel level(Board(3));
  EXPECT_TRUE(level.log.Contains(LogLevel::Info, "here"));
  GameObject& opening = level.object("Canvas/Opening");
  const auto alpha = [&](const char* path) {
    return level.object(path).GetComponent<CanvasGroup>()->alpha;
  };
  EXPECT_TRUE(opening.activeSelf());
  level.Frames(1);
  EXPECT_EQ(level.object("Canvas/Counter/MovesText").GetComponent<Text>()->text, "5");
  EXPECT_EQ(level.object("Canvas/Counter/CounterText").GetComponent<Text>()->text, "0/30");
  EXPECT_EQ(level.object("Canvas/Opening/GoalText").GetComponent<Text>()->text, "30");
  level.RunUntil(0.5);
  EXPECT_NEAR(alpha("Canvas/Opening"), 0.0f, 1e-5f);
  level.RunUntil(1.5);
  EXPECT_FLOAT_EQ(alpha("Canvas/Opening"), 1.0f);
  level.RunUntil(2.5);  // the wait of a second
  EXPECT_FLOAT_EQ(alpha("Canvas/Opening"), 1.0f);
  EXPECT_FLOAT_EQ(alpha("Canvas/Counter"), 0.0f);
  level.RunUntil(4.25 - kDt);
  EXPECT_TRUE(opening.activeSelf());
  level.Frames(1);
  EXPECT_FALSE(opening.activeSelf());
  EXPECT_FLOAT_EQ(alpha("Canvas/Counter"), 1.0f);
  EXPECT_FLOAT_EQ(level.object("Canvas/LeftBar").GetComponent<RectTransform>()->anchoredPosition.x,
                  0.0f);
  EXPECT_FLOAT_EQ(level.object("Canvas/RightBar").GetComponent<RectTransform>()->anchoredPosition.x,
                  0.0f);
}

// --- where the sequences would otherwise fail

TEST(HexStackMerge, AMergeDuringAClearLeavesTheClearAndTheFullStackAlone) {
  MergeLevel level(Board(6));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.SetPieces(a, 5);
  const double t0 = level.Merge({a, b});
  level.RunUntil(t0 + 0.6);  // the full stack's pieces are on their way
  // Its place cannot be touched while it empties: no line starts on it or reaches it.
  level.DrawLine({b});
  EXPECT_TRUE(level.Line().empty());
  GameObject* c = level.StackAt(2, 0);
  GameObject* d = level.StackAt(2, 1);
  level.SetPieces(c, 2);
  level.SetPieces(d, 2);
  level.Press(c);
  level.MoveTo(d);
  level.MoveTo(b);
  EXPECT_EQ(level.Line(), (std::vector<GameObject*>{c, d}));
  level.Release();
  level.RunUntil(t0 + 1.7);
  EXPECT_EQ(level.matching().fullyCreated.Get(), &HexStackLevel::Hexa(d));
  // During the clear the place answers with its new stack.
  GameObject* refill = level.StackAt(1, 0);
  ASSERT_NE(refill, b);
  level.Press(refill);
  EXPECT_EQ(level.Line(), std::vector<GameObject*>{refill});
  level.MoveTo(refill);
  level.Release();

  level.Frames(300);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(level.manager().currentUnlockCount, 11);
  EXPECT_EQ(HexStackLevel::Pieces(d), 4);
  EXPECT_TRUE(d->activeSelf());
  // The clear that ended did not take the later merge's stack with it.
  EXPECT_EQ(level.matching().fullyCreated.Get(), &HexStackLevel::Hexa(d));
}

TEST(HexStackMerge, TwoFullStacksClearTogetherAndTheRevealPlaysOnce) {
  MergeLevel level(Board(6, 15));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  GameObject* c = level.StackAt(0, 2);
  GameObject* d = level.StackAt(1, 2);
  level.SetPieces(a, 5);
  level.SetPieces(c, 5);
  const double t0 = level.Merge({a, b});
  level.RunUntil(t0 + 0.5);
  level.DrawLine({c, d});  // while b's pieces jump
  // b's clear ends first, with enough of d's counted to win.
  level.RunUntil(t0 + 2.7);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(level.manager().isGameisFinished);
  EXPECT_TRUE(d->activeSelf());
  level.Frames(200);
  EXPECT_FALSE(d->activeSelf());
  EXPECT_EQ(level.SoundCount("ItemPick"), 22);
  EXPECT_EQ(level.manager().currentUnlockCount, 15);
  EXPECT_EQ(level.SoundCount("FoodPurchase"), 1);
  EXPECT_EQ(level.effects().size(), 1u);
  EXPECT_TRUE(level.manager().tiles.empty());
  // Both places were refilled before the win; each piece had a slot of its own.
  EXPECT_NE(level.StackAt(1, 0), nullptr);
  EXPECT_NE(level.StackAt(1, 2), nullptr);
}

// --- every piece comes to rest on its slot

// Every piece of the stacks on the board lies on the slot of its index, in its stack's own
// frame (so also under a stack shrunk away), and has a position; those being collected lie
// on the collection slot of their entry.
void ExpectPiecesOnTheirSlots(HexStackLevel& level) {
  const auto& collected = level.manager().tiles;
  for (const Transform* child : level.object("Stacks").transform().Children()) {
    const GameObject& object = child->gameObject();
    if (!object.activeSelf()) continue;
    const HexaTiles& stack = HexStackLevel::Hexa(const_cast<GameObject*>(&object));
    for (std::size_t k = 0; k < stack.tiles.size(); ++k) {
      const Transform& piece = stack.tiles[k]->transform();
      const glm::vec3 at = piece.Position();
      ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
          << stack.tiles[k]->name << " at " << k << " of " << object.name;
      const auto entry = std::find(collected.begin(), collected.end(), stack.tiles[k]);
      if (entry != collected.end()) {
        const auto m = static_cast<std::size_t>(entry - collected.begin());
        if (object.transform().LocalScale() == glm::vec3(1.0f)) {
          EXPECT_LT(glm::distance(at, level.manager().stackPos.at(m)->Position()), 1e-4f)
              << "collected " << stack.tiles[k]->name << " at entry " << m;
        }
        continue;
      }
      glm::vec3 own, slot;
      ASSERT_TRUE(PositionInStack(object.transform(), piece, own));
      ASSERT_TRUE(PositionInStack(object.transform(), *stack.stackPos.at(k), slot));
      EXPECT_LT(glm::distance(own, slot), 1e-4f)
          << stack.tiles[k]->name << " at " << k << " of " << object.name;
    }
  }
}

// A line poured onto a stack that is scaled as the pieces set off (growing in with the
// board, or punched by its touch) or as they come down (touched again meanwhile): once the
// stack stands at full size again, each piece rests on its slot.
TEST(HexStackMerge, PiecesPouredOntoAScaledStackRestOnTheirSlots) {
  {
    SCOPED_TRACE("a line released while the board grows in");
    HexStackLevel level(Board(3));
    level.RunUntil(0.1);
    GameObject* a = level.StackAt(0, 0);
    GameObject* b = level.StackAt(1, 0);
    ASSERT_LT(b->transform().LocalScale().x, 0.5f);
    level.DrawLine({a, b});
    level.RunUntil(2.0);
    EXPECT_EQ(HexStackLevel::Pieces(b), 6);
    ExpectPiecesOnTheirSlots(level);
  }
  {
    SCOPED_TRACE("a quick line: the last stack still punches from its touch");
    MergeLevel level(Board(3));
    GameObject* b = level.StackAt(1, 0);
    level.DrawLine({level.StackAt(0, 0), b});
    level.Frames(120);
    EXPECT_EQ(HexStackLevel::Pieces(b), 6);
    ExpectPiecesOnTheirSlots(level);
  }
  {
    SCOPED_TRACE("the last stack touched as the pieces come down");
    MergeLevel level(Board(3));
    GameObject* b = level.StackAt(1, 0);
    const double t0 = level.Merge({level.StackAt(0, 0), b});
    level.RunUntil(t0 + 0.45);
    level.Press(b);
    level.Release();
    EXPECT_EQ(level.SoundCount("ItemPlace"), 3);
    level.Frames(120);
    EXPECT_EQ(HexStackLevel::Pieces(b), 6);
    ExpectPiecesOnTheirSlots(level);
  }
}

// A second full stack collected while the first one's clear runs: when the first clear
// ends, the second's pieces keep their entries and the collection slots they went to.
TEST(HexStackMerge, TwoFullStacksCollectedTogetherKeepTheirCollectionSlots) {
  MergeLevel level(Board(6));
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  GameObject* c = level.StackAt(0, 2);
  GameObject* d = level.StackAt(1, 2);
  level.SetPieces(a, 5);
  level.SetPieces(c, 5);
  const double t0 = level.Merge({a, b});
  level.RunUntil(t0 + 0.5);
  level.DrawLine({c, d});    // while b's pieces jump
  level.RunUntil(t0 + 2.8);  // b's clear is over, d's pieces are all at the collection
  EXPECT_FALSE(b->activeSelf());
  ASSERT_TRUE(d->activeSelf());
  ASSERT_TRUE(level.matching().IsCollecting(&HexStackLevel::Hexa(d)));
  ExpectPiecesOnTheirSlots(level);
  level.Frames(200);
  EXPECT_FALSE(d->activeSelf());
  EXPECT_EQ(level.manager().currentUnlockCount, 22);
  EXPECT_TRUE(level.manager().tiles.empty());
}

// The level is won while pieces are in the air, onto a stack or to the collection, or while
// a line still pours: the board shrinks away, and every piece with it, on its slot.
TEST(HexStackMerge, PiecesStillMovingWhenTheLevelIsWonShrinkAwayOnTheirSlots) {
  struct Case {
    const char* what;
    int pieces;     // of the line's first stack
    double before;  // the line is released this long before the win
  };
  for (const Case c : {Case{"pieces in the air", 3, 0.25}, Case{"a line still pouring", 8, 0.3},
                       Case{"a full stack on its way to the collection", 6, 0.7}}) {
    SCOPED_TRACE(c.what);
    WinLevel level;
    GameObject* from = level.StackAt(0, 2);
    GameObject* to = level.StackAt(1, 2);
    level.SetPieces(from, c.pieces);
    ASSERT_TRUE(level.RunUntilJustBefore(c.before));
    level.DrawLine({from, to});
    level.RunUntil(level.win + 0.02);
    ASSERT_TRUE(level.manager().isGameisFinished);
    level.RunUntil(level.win + 1.2);  // every flight is over, the collection not yet
    ExpectPiecesOnTheirSlots(level);
  }
}

TEST(HexStackMerge, PiecesWithoutASlotGoAboveTheLastSlot) {
  LevelOptions options = Board(3);
  options.kinds[0].slots = 3;
  options.collectionSlots = 4;
  MergeLevel level(options);
  GameObject* a = level.StackAt(0, 0);
  GameObject* b = level.StackAt(1, 0);
  level.Merge({a, b});
  level.Frames(120);
  const HexaTiles& onB = HexStackLevel::Hexa(b);
  ASSERT_EQ(onB.tiles.size(), 6u);
  const glm::vec3 last = onB.stackPos[2]->Position();
  for (std::size_t k = 3; k < 6; ++k)
    EXPECT_LT(glm::distance(onB.tiles[k]->transform().Position(),
                            last + glm::vec3(0, kSlotStep * static_cast<float>(k - 2), 0)),
              1e-4f)
        << k;

  // Past the last collection slot the pieces lie on the slots again, a layer up each time
  // round, so that a long line's collection stays where its slots are.
  GameObject* c = level.StackAt(2, 0);
  GameObject* e = level.StackAt(3, 0);
  GameObject* f = level.StackAt(3, 1);
  GameObject* g = level.StackAt(2, 1);
  const double t0 = level.Merge({c, e, f, g});  // 12 pieces
  // Each step of the line carries all the pieces so far: 3, 6 and 9 jumps.
  level.RunUntil(t0 + 1.8);
  const std::vector<Ref<GameObject>> pieces = HexStackLevel::Hexa(g).tiles;
  ASSERT_EQ(pieces.size(), 12u);
  level.RunUntil(t0 + 1.8 + 1.2 + 0.5);  // every jump has landed
  const auto& slots = level.manager().stackPos;
  for (int i = 0; i < 12; ++i) {
    const int entry = 11 - i;  // the top piece goes first, to slot 0
    const glm::vec3 expected =
        slots[static_cast<std::size_t>(entry % 4)]->Position() +
        glm::vec3(0.0f, kCollectionLayer * static_cast<float>(entry / 4), 0.0f);
    EXPECT_LT(glm::distance(pieces[static_cast<std::size_t>(i)]->transform().Position(), expected),
              1e-4f)
        << i;
  }
  EXPECT_EQ(level.log.Count(LogLevel::Error), 0);
}

TEST(HexStackMerge, NoStackTemplatesLeavesEmptiedPlacesEmptyWithAnError) {
  MergeLevel level(Board(3));
  GameObject* a = level.StackAt(0, 0);
  level.grid().tilePrefabs.clear();
  level.Merge({a, level.StackAt(1, 0)});
  level.Frames(60);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(level.StackAt(0, 0), nullptr);
  EXPECT_EQ(level.grid().allTiles.size(), 11u);
  EXPECT_TRUE(level.log.Contains(LogLevel::Error,
                                 "MatchingManager: tilePrefabs is empty, so no new stack is made"));
}

TEST(HexStackMerge, TheClearAndRefillOperationsWithoutAFullStackDoNothing) {
  MergeLevel level(Board(3));
  level.matching().StartDestoryLast();
  level.matching().SpawnNewObjectsInLast();
  level.matching().StartStackingTiles();  // an empty line
  level.Frames(60);
  EXPECT_EQ(level.grid().allTiles.size(), 12u);
  EXPECT_EQ(level.manager().currentUnlockCount, 0);
  EXPECT_FALSE(level.matching().isStackingGoingon);
}

}  // namespace
}  // namespace pieces::hexstack_test
