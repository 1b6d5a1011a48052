// Board generation of the hex stack connect game: places, names, order, the random draws,
// the grow-in of the stacks, and the faults of the level data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/hexstack/authoring/hexstack_lint.h"
#include "tests/game/hexstack_support.h"

namespace pieces::hexstack_test {
namespace {

std::vector<std::string> ChildNames(const Transform& parent) {
  std::vector<std::string> names;
  for (const Transform* child : parent.Children()) names.push_back(child->gameObject().name);
  return names;
}

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  return glm::distance(a, b) < eps;
}

// The absolute value is needed because q and -q are the same rotation. The dot product is the
// cosine of half the angle between the two, so the limit lets through about 0.16 degrees.
bool TurnedBy(const Transform& t, glm::vec3 euler) {
  return std::abs(glm::dot(t.Rotation(), EulerToQuat(euler))) > 1.0f - 1e-6f;
}

TEST(HexStackBoard, ThreeByTwoPlacesNamesAndOrder) {
  LevelOptions options;
  options.gridSizeX = 3;
  options.gridSizeY = 2;
  HexStackLevel level(options);
  const GridGenerator& grid = level.grid();

  const Transform& board = level.object("Board").transform();
  EXPECT_EQ(ChildNames(board), (std::vector<std::string>{"Grid 0,0", "Grid 0,1", "Grid 1,0",
                                                         "Grid 1,1", "Grid 2,0", "Grid 2,1"}));
  ASSERT_EQ(grid.allTiles.size(), 6u);
  // Places are 1.2 apart and centred on the origin: (x - 1) * 1.2 for three columns and (y - 0.5)
  // * 1.2 for two rows.
  const float xs[] = {-1.2f, 0.0f, 1.2f};
  const float ys[] = {-0.6f, 0.6f};
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) {
      // y runs fastest, so with two rows a column takes two entries: x = 2, y = 1 is entry 5, the
      // marker "Grid 2,1".
      const std::size_t i = static_cast<std::size_t>(x * 2 + y);
      const glm::vec3 place(xs[x], ys[y], 0.0f);
      // Laid out in the XY plane, relative to parents that were not turned yet...
      const Transform& marker = *board.GetChild(static_cast<int>(i));
      EXPECT_TRUE(Near(marker.LocalPosition(), place)) << marker.gameObject().name;
      EXPECT_TRUE(Near(marker.LocalScale(), {1.0f, 0.05f, 1.0f}));
      const Transform& stack = grid.allTiles[i]->transform();
      EXPECT_TRUE(Near(stack.LocalPosition(), place)) << "stack " << i;
      EXPECT_EQ(stack.Parent(), &level.object("Stacks").transform());
      // ...and flat once both parents turned: the stacks stand upright at y = 0.
      EXPECT_TRUE(Near(stack.Position(), {xs[x], 0.0f, ys[y]}));
      EXPECT_TRUE(Near(stack.Rotation() * glm::vec3(0, 1, 0), {0, 1, 0}));
      EXPECT_TRUE(Near(marker.Rotation() * glm::vec3(0, 1, 0), {0, 1, 0}));
    }
  }
  // The signs differ: +90 degrees takes a stack's local y to world z, so row 0 at y = -0.6 ends at
  // z = -0.6, while -90 degrees takes local y to -z.
  EXPECT_TRUE(TurnedBy(board, {-90.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(TurnedBy(level.object("Stacks").transform(), {90.0f, 0.0f, 0.0f}));
  ASSERT_EQ(grid.tilesGrid.size(), 3u);
  EXPECT_EQ(grid.tilesGrid[0].size(), 2u);
}

TEST(HexStackBoard, SizesAndSpacingsGiveSymmetricPlaces) {
  struct Case {
    int nx, ny;
    float g, sx, sy;
    // The expected count is nx * ny, or zero as soon as either side is zero or negative: -2 by 2
    // gives 0.
    std::size_t stacks;
  };
  const Case cases[] = {
      {1, 1, 1.0f, 0.2f, 0.2f, 1}, {4, 3, 0.8f, 0.3f, 0.1f, 12}, {5, 1, 1.5f, 0.0f, 0.4f, 5},
      {0, 3, 1.0f, 0.2f, 0.2f, 0}, {3, 0, 1.0f, 0.2f, 0.2f, 0},  {-2, 2, 1.0f, 0.2f, 0.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
    LevelOptions options;
    options.gridSizeX = c.nx;
    options.gridSizeY = c.ny;
    options.gridScale = c.g;
    options.spacingX = c.sx;
    options.spacingY = c.sy;
    HexStackLevel level(options);
    const GridGenerator& grid = level.grid();
    ASSERT_EQ(grid.allTiles.size(), c.stacks);
    EXPECT_EQ(level.object("Board").transform().ChildCount(), static_cast<int>(c.stacks));
    // The rotations are applied even to an empty board.
    EXPECT_TRUE(TurnedBy(level.object("Board").transform(), {-90, 0, 0}));
    EXPECT_TRUE(TurnedBy(level.object("Stacks").transform(), {90, 0, 0}));
    std::vector<glm::vec3> places;
    for (const Ref<GameObject>& s : grid.allTiles) places.push_back(s->transform().LocalPosition());
    if (c.stacks == 1) {
      EXPECT_TRUE(Near(places[0], glm::vec3(0.0f)));
    }
    // This holds only for a grid centred on the origin. Four columns 1.1 apart lie at -1.65,
    // -0.55, 0.55 and 1.65, so each has its partner; a place on an axis is its own.
    for (const glm::vec3& p : places) {
      // Every place has its mirror image along both axes.
      for (const glm::vec3 mirror : {glm::vec3(-p.x, p.y, 0), glm::vec3(p.x, -p.y, 0)})
        EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                                [&](const glm::vec3& q) { return Near(q, mirror); }));
      EXPECT_FLOAT_EQ(p.z, 0.0f);
    }
    if (c.stacks > 1 && c.nx > 1) {  // neighbours along x are g + sx apart
      // Entry ny starts the second column, in the same row as entry 0: for 4 by 3 that is entry 3,
      // and 0.8 + 0.3 = 1.1 away. The condition on stacks keeps out 3 by 0, which has no entry to
      // read.
      EXPECT_NEAR(places[static_cast<std::size_t>(c.ny)].x - places[0].x, c.g + c.sx, 1e-5f);
    }
  }
}

TEST(HexStackBoard, StacksAreDrawnInPlaceOrderFromTheTemplates) {
  LevelOptions options;
  options.gridSizeX = 4;
  options.gridSizeY = 3;
  options.kinds = {StackKind{"StackRed", {1, 0, 0, 1}, 2, 24},
                   StackKind{"StackGreen", {0, 1, 0, 1}, 3, 24},
                   StackKind{"StackBlue", {0, 0, 1, 1}, 4, 24}};
  options.seed = 1234;
  HexStackLevel level(options);
  // A second generator with the level's seed replays its draws, one for each stack. A draw added
  // to the board generation before or between the stacks would shift the sequence and fail here.
  // The upper bound 3 is exclusive, as there are three kinds.
  Random expected(1234);
  const GridGenerator& grid = level.grid();
  ASSERT_EQ(grid.allTiles.size(), 12u);
  // Copies beside one another are told apart by a number: "StackRed (2)".
  for (const Ref<GameObject>& stack : grid.allTiles)
    EXPECT_EQ(BaseName(stack->name),
              options.kinds[static_cast<std::size_t>(expected.Range(0, 3))].name);
}

TEST(HexStackBoard, StacksGrowInOverHalfASecondAndHiddenMarkersStayInPlace) {
  LevelOptions options;
  options.disableSpehereView = true;
  HexStackLevel level(options);
  const Transform& stack = level.grid().allTiles[4]->transform();
  EXPECT_EQ(stack.LocalScale(), glm::vec3(0.0f));
  // The half second is 60 frames. One frame short of it the scale must be past half but not yet
  // full, which rules out a stack that snaps to size at the end.
  level.Frames(59);
  EXPECT_LT(stack.LocalScale().x, 1.0f);
  EXPECT_GT(stack.LocalScale().x, 0.5f);
  level.Frames(1);
  EXPECT_EQ(stack.LocalScale(), glm::vec3(1.0f));

  const Transform& board = level.object("Board").transform();
  ASSERT_EQ(board.ChildCount(), 9);
  for (const Transform* marker : board.Children()) {
    EXPECT_FALSE(marker->gameObject().GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(marker->gameObject().activeSelf());
    EXPECT_EQ(marker->LocalScale(), glm::vec3(1.0f, 0.05f, 1.0f));
  }
}

// A stack touched while it grows in punches, and still stands at full size once the grow-in
// and the punch are over, however late in the grow-in the touch came.
TEST(HexStackBoard, AStackTouchedWhileGrowingInEndsAtFullSize) {
  // The touches run from early in the grow-in to 0.05 s before its end at 0.5 s, so the punch
  // starts at different partial scales.
  for (const double touch : {0.1, 0.25, 0.37, 0.45}) {
    SCOPED_TRACE(touch);
    HexStackLevel level;
    GameObject* stack = level.grid().allTiles[4].Get();
    level.RunUntil(touch);
    ASSERT_LT(stack->transform().LocalScale().x, 1.0f);
    level.Press(stack);
    level.Release();
    EXPECT_EQ(level.SoundCount("ItemPlace"), 1);
    // By 1.5 s both tweens are over. A punch that returned to the scale it found at the touch
    // would leave the stack small here.
    level.RunUntil(1.5);
    for (const Ref<GameObject>& s : level.grid().allTiles)
      EXPECT_EQ(s->transform().LocalScale(), glm::vec3(1.0f)) << s->name;
  }
}

TEST(HexStackBoard, NoStackTemplatesLogsAnErrorMakesNoStackAndIsALintFinding) {
  LevelOptions options;
  options.kinds.clear();
  HexStackLevel level(options);
  EXPECT_TRUE(level.grid().allTiles.empty());
  EXPECT_EQ(level.object("Board").transform().ChildCount(), 9);  // the places are still marked
  EXPECT_TRUE(level.log.Contains(
      LogLevel::Error, "GridGenerator: tilePrefabs is empty, so the board gets no stacks"));
  EXPECT_EQ(level.log.Count(LogLevel::Error), 1);
  level.Frames(120);

  std::vector<std::string> findings;
  LintHexStackScene(level.world.scene(), findings);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].find("GridGenerator.tilePrefabs"), std::string::npos);
  EXPECT_NE(findings[0].find("is empty"), std::string::npos);
}

TEST(HexStackBoard, LintAcceptsAGoodLevelAndNamesBrokenStackTemplates) {
  HexStackLevel good;
  std::vector<std::string> findings;
  LintHexStackScene(good.world.scene(), findings);
  // The message is built only when the check fails, and then findings has an entry, so findings[0]
  // can be read.
  EXPECT_TRUE(findings.empty()) << findings[0];

  LevelOptions options;
  // Ten is one short of the smallest stack that clears, eleven pieces.
  options.collectionSlots = 10;
  HexStackLevel broken(options);
  GameObject* stack = broken.templates[1];
  stack->GetComponent<HexaTiles>()->stackPosParent = nullptr;
  // The level had one entry in tilePrefabs, so the null gets index 1, which the second finding
  // names.
  broken.grid().tilePrefabs.push_back(nullptr);
  LintHexStackScene(broken.world.scene(), findings);
  // findings came out of the good level empty, so all three belong to the broken one, in a fixed
  // order: templates by index, then the collection slots.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_NE(findings[0].find("has no slots"), std::string::npos) << findings[0];
  EXPECT_NE(findings[1].find("tilePrefabs[1] is not set"), std::string::npos) << findings[1];
  EXPECT_NE(findings[2].find("10 collection slots"), std::string::npos) << findings[2];
}

}  // namespace
}  // namespace pieces::hexstack_test
