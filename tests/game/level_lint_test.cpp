// What `pieces lint` finds in the level data of the hex blast, hex stack, tile stack, shelf
// sort and colour tray games: a table of small broken levels, each one finding that names
// the file, the object and the field; the same levels unbroken, and the shipped content,
// without any.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/data/lint.h"
#include "game/authoring_module.h"
#include "game/register_games.h"

namespace pieces::test {
namespace {

using Json = nlohmann::json;

// The name handed over together with the scene text; each finding is expected to start with it.
constexpr const char* kFile = "content/scenes/fixture.json";

// Builds the scene from its JSON text and runs each game lint check over it, all writing to one
// report. If the build fails, its problems are returned in place of findings, so a malformed
// fixture is not mistaken for a level without faults.
std::vector<std::string> Findings(const Json& scene) {
  // Called here and in the shipped content test, because either may run alone and the components
  // have to be known before a scene is built.
  RegisterGameComponents();
  World world;
  // The fixtures name shipped templates such as "HexBlastRed3", so the store is opened on the real
  // content directory.
  ContentStore store(world, PIECES_CONTENT_DIR);
  Scene built(world, "fixture", 0);
  std::vector<std::string> problems;
  if (!store.BuildSceneText(kFile, scene.dump(), built, problems)) return problems;
  LintReport report;
  report.file = kFile;
  for (const LintCheck& check : GameLintChecks()) check(built, report);
  return report.findings();
}

Json Point(const std::string& name, float x, float z) {
  // nlohmann::json turns a braced list into an object when each element is a two-item list that
  // starts with a string, and into an array otherwise. One pair of braces more or less in these
  // fixtures can therefore change the shape of the level.
  return {{"name", name}, {"transform", {{"position", {x, 0.0f, z}}}}};
}

// Four spawn points of a hex layout: a column of three 0.866 apart and one beside the first
// two; the first and third of the column are not neighbours.
Json HexBlastLevel() {
  // P3 is a neighbour of P0 as well: 0.75² + 0.433² is about 0.75, whose root is 0.866, and the
  // same holds for P1. P0 and P2 are 1.732 apart. The spawner is object 2, and the edits below
  // reach it by that index.
  return {{"objects",
           {{{"name", "Grid"},
             {"children",
              {Point("P0", 0, 0), Point("P1", 0, 0.866f), Point("P2", 0, 1.732f),
               Point("P3", 0.75f, 0.433f)}}},
            {{"name", "Cells"}},
            {{"name", "HexBlast"},
             {"components",
              {{{"type", "BlastSpawnner"},
                {"gridParent", "Grid"},
                {"spawnTileParent", "Cells"},
                {"enemies",
                 {{{"Name", "Red"}, {"Prefab", {{"template", "HexBlastRed3"}}}, {"Chance", 100}},
                  {{"Name", "Blue"},
                   {"Prefab", {{"template", "HexBlastBlue3"}}},
                   {"Chance", 50}}}}}}}}}}};
}

// A cell template of the scene: the shipped red cell with another reach.
void UseCellWithReach(Json& level, float sphereRadius) {
  // Appended at the end, so that the spawner keeps its index 2 for the next statement.
  level["objects"].push_back(
      {{"template", "HexBlastRed3"},
       {"name", "Cell"},
       {"active", false},
       {"overrides", {{"", {{"HexaTile", {{"sphereRadius", sphereRadius}}}}}}}});
  // The table is cut to this one row, so that a fault of the reach is found for a single prefab. A
  // plain string names an object of the scene, where the other rows name a shipped template.
  level["objects"][2]["components"][0]["enemies"] = {
      {{"Name", "Cell"}, {"Prefab", "Cell"}, {"Chance", 100}}};
}

Json HexStackLevel() {
  // The slot objects and the paths that point to them are made in one loop, so that names and
  // paths agree. Thirty is what the lint asks of this board: the broken row with 20 slots is told
  // that a full stack can hold up to 30 pieces.
  Json slots = Json::array();
  Json collection = Json::array();
  for (int k = 0; k < 30; ++k) {
    slots.push_back({{"name", "Slot " + std::to_string(k)}});
    collection.push_back("Collect/Slot " + std::to_string(k));
  }
  // The manager has to remain object 5, as the broken row shortens its stackPos through that
  // index.
  return {{"objects",
           {{{"name", "Board"},
             {"components",
              {{{"type", "GridGenerator"},
                {"cubePrefab", {{"template", "HexStackBoardTile"}}},
                {"gridSizeX", 2},
                {"gridSizeY", 2},
                {"gridScale", 1.0},
                {"tilePrefabs", {{{"template", "HexStackRed2"}}, {{"template", "HexStackBlue4"}}}},
                {"tileParent", "Stacks"}}}}},
            {{"name", "Stacks"}},
            {{"name", "Line"}, {"components", {{{"type", "LineRenderer"}}}}},
            {{"name", "Matching"},
             {"components", {{{"type", "MatchingManager"}, {"lineRenderer", "Line"}}}}},
            {{"name", "Collect"}, {"children", slots}},
            {{"name", "Manager"},
             {"components",
              {{{"type", "GameManagerHexStack"},
                {"stackPos", collection},
                {"maxUnlockCount", 30}}}}}}}};
}

// Two stacks, with two slots and one, and three tiles from the same template. Three of a kind is
// just enough for one clear, so taking a single tile away breaks the level. The positions list no
// tiles and do not set isOccupied. The goal stands last, where RemoveGoal looks for it.
Json TileStackLevel() {
  const auto slot = [](const std::string& stack, int k) {
    return "Stacks/" + stack + "/Slot " + std::to_string(k);
  };
  return {{"objects",
           {{{"name", "Stacks"},
             {"children",
              {{{"name", "Stack 1"}, {"children", {{{"name", "Slot 0"}}, {{"name", "Slot 1"}}}}},
               {{"name", "Stack 2"}, {"children", {{{"name", "Slot 0"}}}}}}}},
            {{"name", "Tiles"},
             {"children",
              {{{"template", "tilestack/Tile"}, {"name", "Tile 1"}},
               {{"template", "tilestack/Tile"}, {"name", "Tile 2"}},
               {{"template", "tilestack/Tile"}, {"name", "Tile 3"}}}}},
            {{"name", "StackManager"},
             {"components",
              {{{"type", "StackManager"},
                {"stackPositions",
                 {{{"stackPos", {slot("Stack 1", 0), slot("Stack 1", 1)}}},
                  {{"stackPos", {slot("Stack 2", 0)}}}}}}}}},
            {{"name", "InputManager"}, {"components", {{{"type", "InputManager"}}}}},
            {{"template", "tilestack/Goal"}, {"name", "Goal"}}}}};
}

// A shelf with the given number of places. Its paths start with "Shelves/", so it has to be put
// under the object of that name. The Shelfs component is the second one, which is why the rows
// below write to components[1].
Json Shelf(const std::string& name, int places) {
  Json children = Json::array();
  Json stackPos = Json::array();
  for (int k = 0; k < places; ++k) {
    children.push_back({{"name", "Place " + std::to_string(k)}});
    stackPos.push_back("Shelves/" + name + "/Place " + std::to_string(k));
  }
  return {{"name", name},
          {"tag", "Selectable"},
          {"components",
           {{{"type", "BoxCollider"}},
            {{"type", "Shelfs"}, {"stackPos", stackPos}, {"stackParent", "Shelves/" + name}}}},
          {"children", children}};
}

// The shelves have 4 and 5 places: 4 is the fewest the lint accepts, and 5 shows that more than a
// transfer fills is no fault. Both start without pieces, so rows can add kinds of their own. The
// ground is object 0 and the goal comes last.
Json ShelfSortLevel() {
  return {
      {"objects",
       {{{"name", "Background"}, {"tag", "Ground"}, {"components", {{{"type", "BoxCollider"}}}}},
        {{"name", "Shelves"}, {"children", {Shelf("Shelf 1", 4), Shelf("Shelf 2", 5)}}},
        {{"name", "SelectManager"}, {"components", {{{"type", "SelectManager"}}}}},
        {{"template", "shelfsort/Goal"}, {"name", "Goal"}}}}};
}

// The number of slots is a parameter because it is itself under test: 7 gives no finding and 6
// gives one. The level has no balls until a row adds them.
Json ColourTrayLevel(int slots) {
  Json children = Json::array();
  Json objPos = Json::array();
  for (int k = 0; k < slots; ++k) {
    children.push_back({{"name", "Slot " + std::to_string(k)}});
    objPos.push_back("Tray/Slot " + std::to_string(k));
  }
  return {{"objects",
           {{{"name", "Tray"}, {"children", children}},
            {{"name", "Game"}, {"components", {{{"type", "SelectObjects"}, {"ObjPos", objPos}}}}},
            {{"template", "colourtray/Goal"}, {"name", "Goal"}}}}};
}

// An object of the colour tray, of the shipped red ball.
Json Ball(const std::string& name) {
  return {{"template", "colourtray/Ball"}, {"name", name}};
}

// Takes the level's goal away: its last object.
void RemoveGoal(Json& level) {
  // The goal is found by position alone. In a level that has had something appended, such as the
  // balls of the colour tray, this would remove the wrong object.
  Json& objects = level["objects"];
  objects.erase(objects.size() - 1);
}

// A row holds a function and not a finished level, so the JSON is built when its test runs and not
// during static initialisation. The name becomes part of the test name, so it must be unique and
// made of letters, digits and underscores.
struct BrokenLevel {
  const char* name;
  std::function<Json()> level;
  // What the one finding says after the file name: the object, then the field and fault.
  std::vector<std::string> says;
};

// Each row breaks a sound fixture in one way, so that its single finding can come only from that
// change. Most rows address objects, children and components by index, so reordering a fixture
// means adjusting its rows. Adjacent string literals without a comma between them form one
// expected text.
const std::vector<BrokenLevel> kBrokenLevels = {
    {"HexBlastEmptySpawnTable",
     [] {
       Json level = HexBlastLevel();
       level["objects"][2]["components"][0]["enemies"] = Json::array();
       return level;
     },
     {"object \"HexBlast\", component BlastSpawnner: enemies is empty"}},
    {"HexBlastAllZeroSpawnTable",
     [] {
       Json level = HexBlastLevel();
       // The row is taken by reference so that the change lands in the level. Both chances have to
       // become 0, as the finding is about every row of the table.
       for (Json& row : level["objects"][2]["components"][0]["enemies"]) row["Chance"] = 0;
       return level;
     },
     {"object \"HexBlast\", component BlastSpawnner: every Chance of enemies is 0"}},
    {"HexBlastReachJoinsCellsThatAreNotNeighbours",
     [] {
       Json level = HexBlastLevel();
       // 1.6 is less than the 1.732 between P0 and P2 and is still reported as joining them, so
       // the lint does not simply compare the reach with the distance between centres.
       UseCellWithReach(level, 1.6f);
       return level;
     },
     {"object \"HexBlast\", component BlastSpawnner: enemies[0].Prefab \"Cell\": "
      "HexaTile.sphereRadius 1.6 joins the cell at \"Grid/P0\" to the cell at \"Grid/P2\", "
      "which is not its neighbour"}},
    {"HexBlastReachMissesTheNeighbours",
     [] {
       Json level = HexBlastLevel();
       // 0.2 is far below the 0.866 between neighbours. No cell reaches another, yet one finding,
       // naming the first cell, is expected for the level.
       UseCellWithReach(level, 0.2f);
       return level;
     },
     {"object \"HexBlast\", component BlastSpawnner: enemies[0].Prefab \"Cell\": "
      "HexaTile.sphereRadius 0.2 does not reach from the cell at \"Grid/P0\" to its neighbour"}},
    {"HexStackCollectionSmallerThanAFullStack",
     [] {
       Json level = HexStackLevel();
       Json& slots = level["objects"][5]["components"][0]["stackPos"];
       // Keeps the paths 0 to 19. The slot objects themselves stay in the scene; only the
       // manager's list gets shorter.
       slots.erase(slots.begin() + 20, slots.end());
       return level;
     },
     {"\"Manager\": GameManagerHexStack.stackPos holds 20 collection slots; a full stack can "
      "hold up to 30 pieces, the slots of \"Board\": GridGenerator.tilePrefabs[0] "
      "(\"HexStackRed2\")"}},
    {"TileStackPositionWithoutSlots",
     [] {
       Json level = TileStackLevel();
       level["objects"][2]["components"][0]["stackPositions"][1]["stackPos"] = Json::array();
       return level;
     },
     {"object \"StackManager\", component StackManager: stackPositions[1].stackPos is empty"}},
    {"TileStackFreePositionHoldingTiles",
     [] {
       Json level = TileStackLevel();
       // The tile is listed without isOccupied being written, so the flag keeps its default and
       // contradicts the list.
       level["objects"][2]["components"][0]["stackPositions"][0]["tiles"] = {"Tiles/Tile 1"};
       return level;
     },
     {"object \"StackManager\", component StackManager: stackPositions[0] holds 1 tiles but "
      "isOccupied is clear"}},
    {"TileStackSelectableWithoutTiles",
     [] {
       Json level = TileStackLevel();
       // Added as a child of "Tiles", which is why the finding gives the path "Tiles/Stray".
       level["objects"][1]["children"].push_back({{"name", "Stray"}, {"tag", "Selectable"}});
       return level;
     },
     {"object \"Tiles/Stray\": tagged \"Selectable\" but has no Tiles component"}},
    {"ShelfSortShelfWithFewerPlacesThanATransferFills",
     [] {
       Json level = ShelfSortLevel();
       // The replacement keeps the name "Shelf 2", so its paths still resolve and the missing
       // fourth place is the only fault.
       level["objects"][1]["children"][1] = Shelf("Shelf 2", 3);
       return level;
     },
     {"object \"Shelves/Shelf 2\", component Shelfs: stackPos lists 3 places; a transfer fills "
      "a shelf up to 4 pieces"}},
    {"ShelfSortWithoutGround",
     [] {
       Json level = ShelfSortLevel();
       // Background is object 0. With it gone there is no ground object to blame, so the finding
       // names the SelectManager that needs one.
       level["objects"].erase(0);
       return level;
     },
     {"object \"SelectManager\", component SelectManager: the level has no active object "
      "tagged \"Ground\" with a collider"}},
    {"ShelfSortGroundWithoutCollider",
     [] {
       Json level = ShelfSortLevel();
       // Here the tagged object stays and loses only its collider; the finding is the same as with
       // no ground at all.
       level["objects"][0].erase("components");
       return level;
     },
     {"object \"SelectManager\", component SelectManager: the level has no active object "
      "tagged \"Ground\" with a collider"}},
    {"TileStackWithoutGoal",
     [] {
       Json level = TileStackLevel();
       RemoveGoal(level);
       return level;
     },
     {"object \"InputManager\", component InputManager: the level has no TileStackGoal (the "
      "template \"tilestack/Goal\"), so it never ends"}},
    {"TileStackKindOfTwo",
     [] {
       Json level = TileStackLevel();
       // Removes "Tile 3" and leaves two tiles of the kind, one short of a clear.
       level["objects"][1]["children"].erase(2);
       return level;
     },
     {"object \"Goal\", component TileStackGoal: the level has 2 tiles of kind \"Red\"; a "
      "clear takes 3, so they can never be cleared"}},
    {"ShelfSortWithoutGoal",
     [] {
       Json level = ShelfSortLevel();
       RemoveGoal(level);
       return level;
     },
     {"object \"SelectManager\", component SelectManager: the level has no ShelfSortGoal"}},
    {"ShelfSortKindOfFive",
     [] {
       Json level = ShelfSortLevel();
       Json& shelf = level["objects"][1]["children"][1];
       // Shelf 2 is used because it has five places: the five pieces fit there, and only their
       // number, one more than a shelf holds, is at fault.
       for (int k = 0; k < 5; ++k) {
         shelf["children"].push_back(
             {{"template", "shelfsort/Piece"},
              {"name", "Crane " + std::to_string(k)},
              {"overrides", {{"", {{"Origami", {{"objName", "Crane"}}}}}}}});
         // The fixture has no origamis list. The first access creates a null value, which
         // push_back turns into an array.
         shelf["components"][1]["origamis"].push_back("Shelves/Shelf 2/Crane " + std::to_string(k));
       }
       return level;
     },
     {"object \"Goal\", component ShelfSortGoal: the level has 5 pieces of kind \"Crane\"; a "
      "shelf holds 4, so they can never stand on one shelf"}},
    {"ShelfSortMoreKindsThanShelves",
     [] {
       Json level = ShelfSortLevel();
       Json& shelf = level["objects"][1]["children"][1];
       // One piece of each kind, so no kind is too large and the three fit the five places. The
       // fault is the count alone: three kinds need three shelves and there are two.
       for (const char* kind : {"Crane", "Boat", "Frog"}) {
         shelf["children"].push_back({{"template", "shelfsort/Piece"},
                                      {"name", kind},
                                      {"overrides", {{"", {{"Origami", {{"objName", kind}}}}}}}});
         shelf["components"][1]["origamis"].push_back("Shelves/Shelf 2/" + std::string(kind));
       }
       return level;
     },
     {"object \"Goal\", component ShelfSortGoal: the level has 3 kinds on 2 shelves, so the "
      "shelves can never be sorted"}},
    {"ColourTrayWithoutGoal",
     [] {
       Json level = ColourTrayLevel(7);
       RemoveGoal(level);
       return level;
     },
     {"object \"Game\", component SelectObjects: the level has no ColourTrayGoal"}},
    {"ColourTrayColourOfFour",
     [] {
       Json level = ColourTrayLevel(7);
       // Four balls make one group of three with one left over. Numbering starts at 1, so the
       // finding names "Ball 1", the first of the colour.
       for (int k = 1; k <= 4; ++k) level["objects"].push_back(Ball("Ball " + std::to_string(k)));
       return level;
     },
     {"object \"Goal\", component ColourTrayGoal: the level has 4 objects of the colour of "
      "\"Ball 1\"; they leave the tray in threes, so they can never all be matched"}},
    {"ColourTrayOfSixPlaces",
     [] { return ColourTrayLevel(6); },
     {"object \"Game\", component SelectObjects: ObjPos lists 6 tray slots; the tray takes 7 "
      "objects"}},
};

// GoogleTest finds this overload through the namespace of BrokenLevel, so it has to stay beside
// the type. Without it a failing row would be printed as raw bytes.
void PrintTo(const BrokenLevel& level, std::ostream* os) {
  *os << level.name;
}

class BrokenLevelLint : public ::testing::TestWithParam<BrokenLevel> {};

TEST_P(BrokenLevelLint, IsOneFindingNamingTheFileObjectAndField) {
  const std::vector<std::string> findings = Findings(GetParam().level());
  // An ASSERT, because findings[0] is read below; on failure the whole list is printed.
  ASSERT_EQ(findings.size(), 1u) << ::testing::PrintToString(findings);
  const std::string prefix = std::string(kFile) + ": ";
  EXPECT_EQ(findings[0].rfind(prefix, 0), 0u) << findings[0];
  // Prefix and text are searched as one string, so the object has to follow the file name
  // directly. More text may come after it.
  for (const std::string& part : GetParam().says)
    EXPECT_NE(findings[0].find(prefix + part), std::string::npos) << findings[0];
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenLevelLint, ::testing::ValuesIn(kBrokenLevels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelLint, TheFixturesUnbrokenHaveNoFinding) {
  // These are the fixtures the broken rows start from. If one gained a finding of its own, its
  // rows would no longer have exactly one.
  for (const auto& [name, level] :
       std::vector<std::pair<std::string, Json>>{{"hex blast", HexBlastLevel()},
                                                 {"hex stack", HexStackLevel()},
                                                 {"tile stack", TileStackLevel()},
                                                 {"shelf sort", ShelfSortLevel()},
                                                 {"colour tray", ColourTrayLevel(7)}})
    EXPECT_EQ(Findings(level), std::vector<std::string>{}) << name;
}

TEST(LevelLint, TheShippedContentHasNoFinding) {
  RegisterGameComponents();
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  // Runs the same checks over the whole content directory, so an edit to a level file can fail
  // this test with no change to the code. Comparing with an empty list makes a failure print the
  // findings.
  EXPECT_EQ(LintContent(store, GameLintChecks()).findings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pieces::test
