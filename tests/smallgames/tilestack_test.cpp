// The tile stack game: where a tapped tile goes, and how DestroyStack clears stacks.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/tween/tween.h"
#include "game/common/hexa_tiles.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"
#include "small_games_support.h"

namespace pieces::smallgames {
namespace {

struct PositionData {
  int slots;
  bool occupied;
  std::vector<std::string> kinds;  // tiles already on it, bottom first
};

class TileStackTest : public LevelTest {
 protected:
  TileStackTest() {
    GameObject* managers = Make("Managers", {0.0f, 0.0f, 0.0f});
    stacks = managers->AddComponent<StackManager>();
    input = managers->AddComponent<InputManager>();
  }

  // A position of slots places, one above the other, in column index; tiles listed in
  // kinds already lie on it, as level data would put them.
  void AddPosition(const PositionData& data) {
    const int index = static_cast<int>(stacks->stackPositions.size());
    const float x = -4.0f + 2.0f * static_cast<float>(index);
    GameObject* root = Make("Stack " + std::to_string(index), {x, 5.0f, 0.0f});
    StackManager::StackPositions position;
    for (int k = 0; k < data.slots; ++k)
      position.stackPos.push_back(&Make("Slot", {x, 5.0f + 1.2f * k, 0.0f}, root)->transform());
    position.isOccupied = data.occupied;
    for (std::size_t k = 0; k < data.kinds.size(); ++k) {
      const glm::vec3 at = k < position.stackPos.size() ? position.stackPos[k]->Position()
                                                        : glm::vec3(x, 9.0f, 0.0f);
      position.tiles.push_back(
          AddTile(data.kinds[k] + " " + std::to_string(index), data.kinds[k], at)
              ->GetComponent<Tiles>());
    }
    stacks->stackPositions.push_back(std::move(position));
  }
  GameObject* AddTile(const std::string& name, const std::string& kind, glm::vec3 at) {
    GameObject* tile = Make(name, at, nullptr, "Selectable");
    tile->AddComponent<Tiles>()->tileName = kind;
    AddBox(tile, glm::vec3(1.0f));
    return tile;
  }
  StackManager::StackPositions& Position(int i) {
    return stacks->stackPositions[static_cast<std::size_t>(i)];
  }
  glm::vec3 Slot(int i, int k) {
    return Position(i).stackPos[static_cast<std::size_t>(k)]->Position();
  }
  bool Lists(int i, const GameObject* tile) {
    for (const Ref<Tiles>& t : Position(i).tiles)
      if (t && &t->gameObject() == tile) return true;
    return false;
  }

  StackManager* stacks = nullptr;
  InputManager* input = nullptr;
};

// ---------------------------------------------------------------- where a tile goes

struct PlacementCase {
  const char* name;
  std::vector<PositionData> positions;
  int expected;  // the position that takes the red tile, or -1
  int aaya;      // occupied positions examined on the way
};

class TileStackPlacement : public TileStackTest,
                           public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TileStackPlacement, TappedTileGoesToTheFirstPositionThatTakesIt) {
  const PlacementCase& c = GetParam();
  for (const PositionData& p : c.positions) AddPosition(p);
  std::vector<std::size_t> before;
  for (const auto& p : stacks->stackPositions) before.push_back(p.tiles.size());
  const glm::vec3 start(0.0f, -6.0f, 0.0f);
  GameObject* red = AddTile("Red tile", "Red", start);

  Tap(*red);
  EXPECT_EQ(LogCount("aaya"), c.aaya);
  EXPECT_EQ(LogCount("KitniBaar"), c.expected >= 0 ? 1 : 0);
  for (int i = 0; i < static_cast<int>(c.positions.size()); ++i) {
    const std::size_t grown = before[static_cast<std::size_t>(i)] + (i == c.expected ? 1 : 0);
    EXPECT_EQ(Position(i).tiles.size(), grown) << "position " << i;
  }
  EXPECT_FALSE(input->selectedObject);
  EXPECT_TRUE(red->GetComponent<BoxCollider>()->enabled()) << "enabled again on release";

  StepFor(0.8);
  if (c.expected < 0) {
    ExpectNear(red->transform().Position(), start, "an unplaced tile stays where it lies");
  } else {
    EXPECT_TRUE(Position(c.expected).isOccupied);
    EXPECT_EQ(Position(c.expected).tiles.back().Get(), red->GetComponent<Tiles>());
    const int slot = static_cast<int>(Position(c.expected).tiles.size()) - 1;
    ExpectNear(red->transform().Position(), Slot(c.expected, slot), "landed on its slot");
    ExpectNear(red->transform().LocalScale(), glm::vec3(1.0f), "the punch ends where it began");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileStackPlacement,
    ::testing::Values(
        PlacementCase{"ListOrderWinsOverALaterMatchingStack",
                      {{2, true, {"Blue"}}, {3, false, {}}, {3, true, {"Red"}}},
                      1,
                      1},
        PlacementCase{"FullMatchingStackIsPassedOver",
                      {{2, true, {"Red", "Red"}}, {2, true, {"Blue"}}, {3, true, {"Red"}}},
                      2,
                      3},
        PlacementCase{"MatchingStackWithRoomTakesIt", {{3, true, {"Red", "Red"}}}, 0, 1},
        PlacementCase{"KindsCompareCaseSensitively", {{3, true, {"red"}}, {3, false, {}}}, 1, 1},
        PlacementCase{
            "MarkedOccupiedWithoutTilesNeverTakesOne", {{3, true, {}}, {3, false, {}}}, 1, 1},
        PlacementCase{"NoPositionTakesIt", {{3, true, {}}, {1, true, {"Red"}}}, -1, 2},
        // Level data that breaks the positions' rules.
        PlacementCase{
            "FreePositionWithoutSlotsIsPassedOver", {{0, false, {}}, {2, false, {}}}, 1, 0},
        PlacementCase{
            "FreePositionHoldingTilesMustMatch", {{3, false, {"Blue"}}, {3, false, {}}}, 1, 1},
        PlacementCase{"FreePositionHoldingMatchingTilesTakesIt", {{3, false, {"Red"}}}, 0, 1},
        PlacementCase{
            "MoreTilesThanSlotsIsFull", {{1, true, {"Red", "Red"}}, {2, false, {}}}, 1, 1}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_F(TileStackTest, QuickSameKindReleasesGoToConsecutiveSlots) {
  AddPosition({3, false, {}});
  AddPosition({3, false, {}});
  GameObject* a = AddTile("A", "Red", {-2.0f, -6.0f, 0.0f});
  GameObject* b = AddTile("B", "Red", {2.0f, -6.0f, 0.0f});
  Tap(*a);
  Tap(*b);  // A is still in the air
  ASSERT_EQ(Position(0).tiles.size(), 2u);
  EXPECT_EQ(Position(0).tiles[0].Get(), a->GetComponent<Tiles>());
  EXPECT_EQ(Position(0).tiles[1].Get(), b->GetComponent<Tiles>());
  EXPECT_TRUE(Position(1).tiles.empty());
  StepFor(0.8);
  ExpectNear(a->transform().Position(), Slot(0, 0), "A");
  ExpectNear(b->transform().Position(), Slot(0, 1), "B");
}

TEST_F(TileStackTest, HeldTileAndTheTilesOnAStack) {
  AddPosition({3, false, {}});
  GameObject* a = AddTile("A", "Red", {0.0f, -6.0f, 0.0f});
  GameObject* plain = Make("Plain", {3.0f, -6.0f, 0.0f});
  AddBox(plain, glm::vec3(1.0f));

  Press(ScreenOf(a->transform().Position()));
  EXPECT_EQ(input->selectedObject.Get(), a);
  EXPECT_FALSE(a->GetComponent<BoxCollider>()->enabled()) << "off while held";
  Release(ScreenOf({-5.0f, -11.0f, 0.0f}));  // released anywhere
  EXPECT_TRUE(a->GetComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(Lists(0, a));

  Release(ScreenOf(a->transform().Position()));  // nothing held
  Tap(*plain);                                   // not selectable
  EXPECT_EQ(Position(0).tiles.size(), 1u);
  EXPECT_EQ(LogCount("KitniBaar"), 1);

  // A tile on a stack is picked again: it leaves its stack, which is free again, and is
  // placed by the same rule, back on slot 0 of that stack.
  StepFor(0.8);
  Tap(*a);
  ASSERT_EQ(Position(0).tiles.size(), 1u);
  EXPECT_EQ(Position(0).tiles[0].Get(), a->GetComponent<Tiles>());
  EXPECT_TRUE(Position(0).isOccupied);
  EXPECT_EQ(LogCount("KitniBaar"), 2);
  StepFor(0.8);
  ExpectNear(a->transform().Position(), Slot(0, 0), "back on its slot");
}

// ---------------------------------------------------------------- a tile picked again

// A tile of the level data, by the position and slot it is listed on at the start.
struct Origin {
  int position;
  int slot;
};

struct PickAgainCase {
  const char* name;
  std::vector<PositionData> positions;
  Origin picked;
  int taps;                                  // each once the tile has come to rest
  bool thenClear;                            // DestroyStack after the taps
  std::vector<std::vector<Origin>> listing;  // each position's tiles afterwards, bottom first
};

class TileStackPickAgain : public TileStackTest,
                           public ::testing::WithParamInterface<PickAgainCase> {};

// A tile is listed on one stack at most, on the slot where it stands: a tile picked off the
// top of a stack leaves it before it is placed anew (a stack left empty is free), a tile
// under another one stays where it is, and a stack's count and its clearing are of the
// tiles that stand on it.
TEST_P(TileStackPickAgain, EveryTileIsListedOnceWhereItStands) {
  const PickAgainCase& c = GetParam();
  for (const PositionData& p : c.positions) AddPosition(p);
  std::vector<std::vector<Tiles*>> origin;
  for (const auto& p : stacks->stackPositions) {
    origin.emplace_back();
    for (const Ref<Tiles>& t : p.tiles) origin.back().push_back(t.Get());
  }
  const auto at = [&](Origin o) {
    return origin[static_cast<std::size_t>(o.position)][static_cast<std::size_t>(o.slot)];
  };
  for (int k = 0; k < c.taps; ++k) {
    Tap(at(c.picked)->gameObject());
    StepFor(0.8);
  }
  if (c.thenClear) {
    input->DestroyStack();
    StepFor(1.0);
  }

  for (std::size_t p = 0; p < c.listing.size(); ++p) {
    std::vector<Tiles*> expected, actual;
    for (Origin o : c.listing[p]) expected.push_back(at(o));
    for (const Ref<Tiles>& t : stacks->stackPositions[p].tiles) actual.push_back(t.Get());
    EXPECT_EQ(actual, expected) << "position " << p;
    EXPECT_EQ(stacks->stackPositions[p].isOccupied, !expected.empty()) << "position " << p;
    for (std::size_t k = 0; k < actual.size(); ++k) {
      const std::string what = "position " + std::to_string(p) + " slot " + std::to_string(k);
      ExpectNear(actual[k]->transform().Position(), Slot(static_cast<int>(p), static_cast<int>(k)),
                 what.c_str());
      ExpectNear(actual[k]->transform().LocalScale(), glm::vec3(1.0f), what.c_str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileStackPickAgain,
    ::testing::Values(
        // The storm's case: the tile jumps to an earlier stack of its kind; its own stack,
        // left empty, is free and lists nothing.
        PickAgainCase{"TopTileMovesToAnEarlierStackAndLeavesItsOwn",
                      {{3, true, {"Red"}}, {3, true, {"Blue"}}, {3, true, {"Red"}}},
                      {2, 0},
                      1,
                      false,
                      {{{0, 0}, {2, 0}}, {{1, 0}}, {}}},
        PickAgainCase{"LoneTileTakesTheFirstFreePosition",
                      {{3, true, {"Blue"}}, {3, false, {}}, {3, true, {"Red"}}},
                      {2, 0},
                      1,
                      false,
                      {{{0, 0}}, {{2, 0}}, {}}},
        PickAgainCase{"TopTileTappedAgainStaysOnItsSlot",
                      {{3, true, {"Red", "Red"}}},
                      {0, 1},
                      2,
                      false,
                      {{{0, 0}, {0, 1}}}},
        // Two tiles stand on it: tapping its top tile again does not make it a stack of
        // three that the clearing takes.
        PickAgainCase{"StackOfTwoTappedAgainIsNotCleared",
                      {{3, true, {"Red", "Red"}}},
                      {0, 1},
                      1,
                      true,
                      {{{0, 0}, {0, 1}}}},
        // Only the top tile of a stack can be picked: one under it stays, with the tiles
        // above it.
        PickAgainCase{"CoveredTileStays",
                      {{3, true, {"Red", "Red"}}, {3, false, {}}},
                      {0, 0},
                      1,
                      false,
                      {{{0, 0}, {0, 1}}, {}}},
        // Level data with two kinds on one stack: off it, the top tile finds no place and
        // goes back where it was.
        PickAgainCase{"TopTileWithNowhereToGoGoesBack",
                      {{2, true, {"Blue", "Red"}}},
                      {0, 1},
                      1,
                      false,
                      {{{0, 0}, {0, 1}}}}),
    [](const ::testing::TestParamInfo<PickAgainCase>& info) { return info.param.name; });

TEST_F(TileStackTest, SelectableWithoutTilesIsNotPlaced) {
  AddPosition({3, false, {}});
  GameObject* stray = Make("Stray", {0.0f, -6.0f, 0.0f}, nullptr, "Selectable");
  AddBox(stray, glm::vec3(1.0f));
  Tap(*stray);
  EXPECT_TRUE(Position(0).tiles.empty());
  EXPECT_FALSE(Position(0).isOccupied);
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(stray->GetComponent<BoxCollider>()->enabled());
}

// ---------------------------------------------------------------- clearing

TEST_F(TileStackTest, DestroyStackClearsTopTileFirstOneEvery016Seconds) {
  AddPosition({3, true, {"Red", "Red", "Red"}});
  AddPosition({3, true, {"Blue", "Blue"}});
  AddPosition({4, true, {"Green", "Green", "Green", "Green"}});
  std::vector<Transform*> first, second;
  for (const Ref<Tiles>& t : Position(0).tiles) first.push_back(&t->transform());
  for (const Ref<Tiles>& t : Position(2).tiles) second.push_back(&t->transform());
  const std::vector<Ref<Tiles>> pair = Position(1).tiles;

  ASSERT_TRUE(InvokeOperation(*input, "DestroyStack"));
  EXPECT_TRUE(Position(0).tiles.empty()) << "emptied at once";
  EXPECT_FALSE(Position(0).isOccupied);
  EXPECT_EQ(Position(2).tiles.size(), 4u) << "the next stack waits for the first";

  // The frame at which each tile starts to shrink, and when "startDestroy" is written.
  std::vector<int> firstShrink(3, -1), secondShrink(4, -1), logged;
  for (int frame = 1; frame <= FramesFor(1.5); ++frame) {
    world.Step(kFrame);
    for (std::size_t k = 0; k < 3; ++k)
      if (firstShrink[k] < 0 && first[k]->LocalScale().x < 1.0f) firstShrink[k] = frame;
    for (std::size_t k = 0; k < 4; ++k)
      if (secondShrink[k] < 0 && second[k]->LocalScale().x < 1.0f) secondShrink[k] = frame;
    if (LogCount("startDestroy") > static_cast<int>(logged.size())) logged.push_back(frame);
  }
  // Top first: slot 2, then 1, then 0, each started 0.16 s after the previous.
  EXPECT_EQ(firstShrink[2], 1);
  EXPECT_EQ(firstShrink[1], FramesFor(0.16) + 1);
  EXPECT_EQ(firstShrink[0], FramesFor(0.32) + 1);
  EXPECT_EQ(secondShrink[3], FramesFor(0.48) + 1);
  EXPECT_EQ(secondShrink[0], FramesFor(0.96) + 1);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], FramesFor(0.48));
  EXPECT_EQ(logged[1], FramesFor(1.12));

  for (Transform* t : first) {
    ExpectNear(t->LocalScale(), glm::vec3(0.0f), "shrunk");
    EXPECT_TRUE(t->gameObject().activeInHierarchy()) << "kept in the scene";
  }
  EXPECT_TRUE(Position(1).isOccupied) << "a stack of two stays";
  EXPECT_EQ(Position(1).tiles, pair);
  for (const Ref<Tiles>& t : pair) ExpectNear(t->transform().LocalScale(), glm::vec3(1.0f), "kept");
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(TileStackTest, DestroyStackWithNothingToClearEndsAtOnce) {
  AddPosition({3, true, {"Red", "Red"}});
  AddPosition({3, false, {}});
  log.Clear();
  input->DestroyStack();
  EXPECT_EQ(world.routines().Count(), 0u);
  StepFor(0.5);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(Position(0).tiles.size(), 2u);
}

TEST_F(TileStackTest, ClearedPositionTakesANewTileAtSlotZeroWhileShrinking) {
  AddPosition({3, true, {"Red", "Red", "Red"}});
  GameObject* fresh = AddTile("Fresh", "Blue", {0.0f, -6.0f, 0.0f});
  input->DestroyStack();
  Steps(2);
  Tap(*fresh);
  ASSERT_EQ(Position(0).tiles.size(), 1u);
  EXPECT_TRUE(Lists(0, fresh));
  StepFor(0.8);
  ExpectNear(fresh->transform().Position(), Slot(0, 0), "slot 0");
  ExpectNear(fresh->transform().LocalScale(), glm::vec3(1.0f), "not shrunk");
}

TEST_F(TileStackTest, TileClearedWhileInTheAirStaysShrunk) {
  AddPosition({3, false, {}});
  std::vector<GameObject*> tiles;
  for (int k = 0; k < 3; ++k) tiles.push_back(AddTile("T", "Red", {-3.0f + 3.0f * k, -6.0f, 0.0f}));
  for (GameObject* t : tiles) Tap(*t);
  // The top tile lands (and would punch) while its shrinking runs.
  StepFor(0.28);
  input->DestroyStack();
  StepFor(1.2);
  for (GameObject* t : tiles) ExpectNear(t->transform().LocalScale(), glm::vec3(0.0f), "shrunk");
}

TEST_F(TileStackTest, ClearDuringTheLastLandingPunchLeavesEveryTileShrunk) {
  AddPosition({3, false, {}});
  std::vector<GameObject*> tiles;
  for (int k = 0; k < 3; ++k) tiles.push_back(AddTile("T", "Red", {-3.0f + 3.0f * k, -6.0f, 0.0f}));
  for (GameObject* t : tiles) Tap(*t);
  // The top tile has landed and its punch runs when the stack is cleared.
  StepFor(0.4);
  ASSERT_NE(tiles[2]->transform().LocalScale().x, 1.0f) << "the punch runs";
  ASSERT_TRUE(InvokeOperation(*input, "DestroyStack"));
  StepFor(1.0);
  for (GameObject* t : tiles) ExpectNear(t->transform().LocalScale(), glm::vec3(0.0f), "shrunk");
  EXPECT_TRUE(Position(0).tiles.empty());
}

// A tile leaves play when its stack is cleared: from then on, waiting for its turn to shrink,
// shrinking, shrunk, or held by the pointer since before, it is not placed again.
struct ClearedPickCase {
  const char* name;
  int slot;             // the tile of the cleared stack that the pointer goes to
  double pressAfter;    // seconds from the clear to the press (negative: before the clear)
  double releaseAfter;  // seconds from the press to the release
};

class TileStackClearedPick : public TileStackTest,
                             public ::testing::WithParamInterface<ClearedPickCase> {};

TEST_P(TileStackClearedPick, ClearedTileIsNotPlacedAgain) {
  const ClearedPickCase& c = GetParam();
  AddPosition({3, true, {"Red", "Red", "Red"}});
  AddPosition({3, false, {}});
  const std::vector<Ref<Tiles>> cleared = Position(0).tiles;
  GameObject* picked = &cleared[static_cast<std::size_t>(c.slot)]->gameObject();
  const glm::vec2 on = ScreenOf(picked->transform().Position());

  if (c.pressAfter < 0.0) {
    Press(on);
    input->DestroyStack();
  } else {
    input->DestroyStack();
    StepFor(c.pressAfter);
    world.input().QueuePointerDown(on);
    if (c.releaseAfter <= 0.0) world.input().QueuePointerUp(on);
    world.Step(kFrame);
  }
  if (c.releaseAfter > 0.0 || c.pressAfter < 0.0) {
    StepFor(std::max(c.releaseAfter, 0.0));
    Release(on);
  }
  StepFor(1.0);

  EXPECT_EQ(LogCount("KitniBaar"), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Position(i).tiles.empty()) << "position " << i;
    EXPECT_FALSE(Position(i).isOccupied) << "position " << i;
  }
  for (const Ref<Tiles>& t : cleared)
    ExpectNear(t->transform().LocalScale(), glm::vec3(0.0f), t->gameObject().name.c_str());
  ExpectNear(picked->transform().Position(), Slot(0, c.slot), "left where its stack was");
  EXPECT_FALSE(input->selectedObject);
  EXPECT_EQ(LogCount("startDestroy"), 1) << "the clearing keeps its rhythm";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileStackClearedPick,
    ::testing::Values(
        // The bottom tile shrinks 0.32 s after the clear, the top one at once, in 0.1 s.
        ClearedPickCase{"TappedWhileWaitingForItsTurn", 0, 0.1, 0.0},
        ClearedPickCase{"TappedWhileShrinking", 2, 0.03, 0.0},
        ClearedPickCase{"PressedWhileShrinkingReleasedOnceShrunk", 2, 0.03, 0.1},
        ClearedPickCase{"TappedOnceShrunk", 2, 0.2, 0.0},
        ClearedPickCase{"HeldSinceBeforeTheClear", 2, -1.0, 0.05}),
    [](const ::testing::TestParamInfo<ClearedPickCase>& info) { return info.param.name; });

// A tile tapped again before it has come to rest, on the way up or while its landing punch
// runs, leaves its stack and is placed anew on the stack it left, free again, and comes to
// rest on its slot, at full size and turned back to rest.
class TileStackTappedAgain : public TileStackTest, public ::testing::WithParamInterface<double> {};

TEST_P(TileStackTappedAgain, TileComesToRestOnItsSlot) {
  AddPosition({3, false, {}});
  GameObject* a = AddTile("A", "Red", {0.0f, -6.0f, 0.0f});
  Tap(*a);
  StepFor(GetParam());
  Tap(*a);
  ASSERT_EQ(Position(0).tiles.size(), 1u);
  StepFor(0.8);
  ExpectNear(a->transform().Position(), Slot(0, 0), "on its slot");
  ExpectNear(a->transform().LocalScale(), glm::vec3(1.0f), "full size");
  const glm::quat rest = glm::quat(glm::radians(glm::vec3(360.0f, 0.0f, 0.0f)));
  EXPECT_NEAR(std::abs(glm::dot(a->transform().Rotation(), rest)), 1.0f, 1e-4f) << "at rest";
  EXPECT_EQ(world.tweens().CountFor(a->transform()), 0u);
}

INSTANTIATE_TEST_SUITE_P(After, TileStackTappedAgain, ::testing::Values(0.05, 0.2, 0.33, 0.4),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "Seconds" + std::to_string(static_cast<int>(info.param * 100));
                         });

// ---------------------------------------------------------------- the unused variants

TEST_F(TileStackTest, StartCheckStopsAtAFullMatchingStackAndLogsNothing) {
  AddPosition({2, true, {"Red", "Red"}});
  AddPosition({3, false, {}});
  AddPosition({3, true, {"Red"}});
  GameObject* red = AddTile("Red tile", "Red", {0.0f, -6.0f, 0.0f});
  log.Clear();
  input->StartCheck(red);
  EXPECT_EQ(Position(1).tiles.size(), 0u);
  EXPECT_EQ(Position(2).tiles.size(), 1u);
  EXPECT_TRUE(log.Lines().empty());

  Position(0).tiles.pop_back();
  input->StartCheck(red);
  EXPECT_TRUE(Lists(0, red));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TileStackTest, StartCheckkLogsEachPositionAndTakesAnEmptyOccupiedOne) {
  AddPosition({3, true, {"Blue"}});
  AddPosition({3, true, {}});
  GameObject* red = AddTile("Red tile", "Red", {0.0f, -6.0f, 0.0f});
  log.Clear();
  input->StartCheckk(red);
  EXPECT_TRUE(Lists(1, red));
  std::vector<std::string> lines;
  for (const LogLine& line : log.Lines()) lines.push_back(line.text);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Here", "Here1", "Blue 0", "Here", "Here1", "KitniBaar"}));
}

}  // namespace
}  // namespace pieces::smallgames
