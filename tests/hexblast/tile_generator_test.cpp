// The hex tile layout generator: the component and the `pieces tiles` command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/string_cast.hpp>

#include <nlohmann/json.hpp>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "game/tools/authoring/tiles_command.h"
#include "game/tools/tile_generator.h"

namespace pieces::test {
namespace {

// A mesh whose extents are (1, 0.25, 1): steps of (1.5, 2).
const Mesh kWideTile{"wide", {-1.0f, -0.25f, -1.0f}, {1.0f, 0.25f, 1.0f}};

// A world holding an inactive template tile in its assets and a generator in its scene. The member
// order matters: `log` is built before `scoped`, which takes it as the sink, and both are in place
// before the constructor body runs, so whatever the set-up logs is captured too. Destruction goes
// the other way, so the sink is released before `log` is gone.
struct Generator {
  World world;
  GameObject* tile;
  TileGenerator* generator;
  CaptureSink log;
  ScopedLogSink scoped{log};
  Generator() {
    RegisterGameComponents();
    tile = world.assets().CreateGameObject("Hex");
    tile->AddComponent<MeshRenderer>()->mesh = &kWideTile;
    // The template itself stays inactive while its copies are to come out active; `instanceActive`
    // carries that, and the layout test checks it with `activeSelf()`.
    tile->SetActive(false);
    tile->instanceActive = true;
    GameObject* g = world.scene().CreateGameObject("Generator");
    // Away from the origin on all three axes, so a layout that ignored the generator's own
    // position would fail.
    g->transform().SetPosition({10.0f, 1.0f, -4.0f});
    generator = g->AddComponent<TileGenerator>();
  }
  Transform& board() { return generator->transform(); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (Transform* child : board().Children()) names.push_back(child->gameObject().name);
    return names;
  }
};

TEST(TileGenerator, LaysOutHexColumnsNamedByCoordinates) {
  Generator g;
  // A child from before the layout; the exact list of names below shows that generating removes
  // it.
  g.world.scene().CreateGameObject("Old tile", &g.board());
  g.generator->GenerateGrid(*g.tile, {3, 2});
  const std::vector<std::string> names = {"Tile (0, 0)", "Tile (0, 1)", "Tile (1, 0)",
                                          "Tile (1, 1)", "Tile (2, 0)", "Tile (2, 1)"};
  EXPECT_EQ(g.Names(), names);
  // Listed column by column, rows within a column. Columns are 1.5 apart in x and rows 2 apart in
  // z, and the even columns sit half a row further on: column 0 has z 1 and 3, column 1 has z 0
  // and 2.
  const glm::vec3 expected[] = {{0, 0, 1},    {0, 0, 3}, {1.5f, 0, 0},
                                {1.5f, 0, 2}, {3, 0, 1}, {3, 0, 3}};
  for (int i = 0; i < 6; ++i) {
    const Transform& t = *g.board().GetChild(i);
    // Exact comparison works here because these offsets and the generator's position are all sums
    // of halves, which floats hold without rounding.
    EXPECT_EQ(t.Position() - g.board().Position(), expected[i]) << names[i];
    EXPECT_EQ(t.Rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(t.gameObject().activeSelf());
  }
  ASSERT_EQ(g.log.Lines().size(), 6u);
  for (const LogLine& line : g.log.Lines()) {
    EXPECT_EQ(line.level, LogLevel::Info);
    EXPECT_EQ(line.text, "Created a tile!");
  }

  // Again, through the editor control: only the second layout is left.
  g.generator->tile = g.tile;
  g.generator->gridsize = {2, 1};
  // The operation is invoked by name and takes no arguments, so the tile and the size come from
  // the two fields set above.
  ASSERT_TRUE(InvokeOperation(*g.generator, "GenerateGrid"));
  EXPECT_EQ(g.Names(), (std::vector<std::string>{"Tile (0, 0)", "Tile (1, 0)"}));

  // No columns or no rows: no tile, and every child is gone.
  for (const Vector2Int size : {Vector2Int{0, 4}, Vector2Int{4, 0}}) {
    // Added anew for each size: after the first pass the board is empty, and the second would
    // otherwise have nothing to remove.
    g.world.scene().CreateGameObject("Stray", &g.board());
    g.generator->GenerateGrid(*g.tile, size);
    EXPECT_EQ(g.board().ChildCount(), 0);
  }
  // Six lines from the 3 by 2 layout and two from the 2 by 1; the empty sizes add none.
  EXPECT_EQ(g.log.Count(LogLevel::Info), 8);
}

// The second call fails before it clears anything: the four tiles of the 2 by 2 layout stay, and
// one error is logged.
TEST(TileGenerator, ATileWithoutAMeshKeepsTheBoard) {
  Generator g;
  g.generator->GenerateGrid(*g.tile, {2, 2});
  GameObject* bare = g.world.assets().CreateGameObject("Bare");
  g.generator->GenerateGrid(*bare, {3, 3});
  EXPECT_EQ(g.board().ChildCount(), 4);
  EXPECT_EQ(g.log.Count(LogLevel::Error), 1);
}

namespace fs = std::filesystem;

// Gives each test a content folder of its own with one template and one scene, and runs the
// command on it. The folder's name holds the test's name, so tests do not share files, and it is
// emptied first in case an earlier run left something behind.
class TilesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("pieces_tiles_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    fs::create_directories(root / "templates");
    Write("templates/Grid.json",
          R"({"root": {"name": "Grid", "tag": "Grids", "components": [
               {"type": "MeshRenderer", "mesh": "hexPrism", "sharedMaterial": null}]}})");
    // "zeta" stands before "alpha" on purpose: a rewrite that sorted the keys would change the
    // last object.
    Write("scenes/level.json", R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Board", "transform": {"position": [1, 0, 0]}, "children": [
        {"name": "Spawn", "transform": {"position": [0, 0.5, 2]},
         "components": [{"type": "TileGenerator"}],
         "children": [{"name": "Old"}]}]},
      {"name": "After", "zeta": 1, "alpha": 2}]})");
  }
  void TearDown() override { fs::remove_all(root); }
  void Write(const std::string& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(root / file) << text;
  }
  std::string Read(const std::string& file) {
    std::stringstream s;
    s << std::ifstream(root / file).rdbuf();
    return s.str();
  }
  int Run(const std::string& path, const std::string& tile, int w, int h) {
    // Cleared first, so that `out` holds the messages of the latest run only.
    out.str("");
    return RunTilesCommand(root.string(), "scenes/level.json", path, tile, w, h, out);
  }
  fs::path root;
  std::ostringstream out;
};

TEST_F(TilesCommandTest, WritesTheLayoutIntoTheSceneFile) {
  ASSERT_EQ(Run("Board/Spawn", "Grid", 3, 2), 0) << out.str();
  std::istringstream lines(out.str());
  std::string line;
  int created = 0;
  while (std::getline(lines, line)) created += line == "Created a tile!";
  EXPECT_EQ(created, 6);

  // `ordered_json` keeps the keys as the file has them; plain `json` would sort them, and the
  // check of the "After" object could not tell.
  const auto scene = nlohmann::ordered_json::parse(Read("scenes/level.json"));
  const auto& spawn = scene["objects"][1]["children"][0];
  ASSERT_EQ(spawn["children"].size(), 6u);
  // The same layout as the component's, relative to the generator's world position.
  const auto layout = LayoutHexTiles({1, 0.5f, 2}, {0.5f, 0.1f, 0.4330127f}, {3, 2});
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& child = spawn["children"][i];
    EXPECT_EQ(child["template"], "Grid");
    EXPECT_EQ(child["name"], TileName(layout[i].id));
    // Board at (1, 0, 0) plus Spawn at (0, 0.5, 2) gives the generator's world position. Neither
    // is rotated or scaled, so subtracting it gives the local position to be found in the file.
    const glm::vec3 local = layout[i].position - glm::vec3(1, 0.5f, 2);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(child["transform"]["position"][static_cast<std::size_t>(k)].get<float>(), local[k]);
  }
  // The rest of the file, key order included, is as it was.
  EXPECT_EQ(scene["objects"][0]["name"], "Main Camera");
  EXPECT_EQ(scene["objects"][2].dump(), R"({"name":"After","zeta":1,"alpha":2})");
  EXPECT_EQ(spawn["components"][0]["type"], "TileGenerator");

  ASSERT_EQ(Run("Board/Spawn", "Grid", 0, 5), 0);
  // Holds for an empty list and for a missing one, since a missing key reads as null here and null
  // counts as empty.
  EXPECT_TRUE(
      nlohmann::json::parse(Read("scenes/level.json"))["objects"][1]["children"][0]["children"]
          .empty());
}

// One scene file of the fixture's content folder, as the world's only scene.
class OneSceneFile final : public SceneSource {
 public:
  // Keeps a reference to the store, which must outlive this source.
  OneSceneFile(ContentStore& store, std::string file) : store_(store), file_(std::move(file)) {}
  int SceneCount() const override { return 1; }
  std::string SceneName(int) const override { return file_; }
  bool Build(int, Scene& scene) override { return store_.BuildScene(file_, scene, problems); }
  std::vector<std::string> problems;

 private:
  ContentStore& store_;
  std::string file_;
};

// Copied out of the scene, because the world that placed the tile ends with `LoadedTiles`.
struct PlacedTile {
  std::string name;
  glm::vec3 position;
  glm::quat rotation;
};

// The generator's children in the scene file, as a loaded scene places them in the world.
std::vector<PlacedTile> LoadedTiles(const fs::path& root, const std::string& generator,
                                    const std::function<void(World&, ContentStore&)>& before) {
  World world;
  ContentStore store(world, root);
  OneSceneFile source(store, "scenes/level.json");
  world.SetSceneSource(&source);
  EXPECT_TRUE(world.LoadSceneNow(0)) << ::testing::PrintToString(source.problems);
  // Runs once the scene is loaded and before the children are read, so tiles generated here are
  // among those returned.
  before(world, store);
  std::vector<PlacedTile> tiles;
  const GameObject* g = world.scene().FindPath(generator);
  if (!g) {
    // An ASSERT returns without a value and cannot be used in a function that returns one, so the
    // failure is added by hand.
    ADD_FAILURE() << "no " << generator;
    return tiles;
  }
  for (const Transform* child : g->transform().Children())
    tiles.push_back({child->gameObject().name, child->Position(), child->Rotation()});
  return tiles;
}

// Under a rotated, non-uniformly scaled ancestor (whose world matrix holds shear), the
// command writes the tiles where GenerateGrid puts them, and with the same world rotation:
// none.
TEST_F(TilesCommandTest, AgreesWithTheComponentUnderARotatedScaledAncestor) {
  RegisterGameComponents();
  Write("scenes/level.json", R"({"objects": [
    {"name": "Board",
     "transform": {"position": [1, 0, 0], "rotation": [20, 35, 0], "scale": [2, 1, 0.5]},
     "children": [
      {"name": "Spawn",
       "transform": {"position": [0, 0.5, 2], "rotation": [0, 25, 10], "scale": [1, 3, 1]},
       "components": [{"type": "TileGenerator"}]}]}]})");
  CaptureSink log;
  ScopedLogSink scoped(log);
  // The component's layout is made in memory only, so the command below still starts from the
  // scene file as written above.
  const std::vector<PlacedTile> component =
      LoadedTiles(root, "Board/Spawn", [](World& world, ContentStore& store) {
        std::vector<std::string> problems;
        const GameObject* tile = store.LoadTemplate("Grid", problems);
        // A failure leaves only this lambda; the size check further down then stops the test.
        ASSERT_TRUE(tile) << ::testing::PrintToString(problems);
        world.scene()
            .FindPath("Board/Spawn")
            ->GetComponent<TileGenerator>()
            ->GenerateGrid(*tile, {3, 2});
      });
  ASSERT_EQ(Run("Board/Spawn", "Grid", 3, 2), 0) << out.str();
  const std::vector<PlacedTile> command =
      LoadedTiles(root, "Board/Spawn", [](World&, ContentStore&) {});
  ASSERT_EQ(component.size(), 6u);
  ASSERT_EQ(command.size(), component.size());
  for (std::size_t i = 0; i < component.size(); ++i) {
    SCOPED_TRACE(component[i].name);
    EXPECT_EQ(command[i].name, component[i].name);
    // Not exact: the command's positions pass through local coordinates and the ancestors'
    // transforms, which round.
    EXPECT_LT(glm::distance(command[i].position, component[i].position), 1e-4f)
        << glm::to_string(command[i].position) << " " << glm::to_string(component[i].position);
    for (const glm::quat& r : {component[i].rotation, command[i].rotation})
      EXPECT_LT(glm::degrees(glm::angle(glm::normalize(r))), 0.01f)
          << "world rotation " << glm::to_string(QuatToEuler(r));
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// In order: no object at the path, an object without a TileGenerator, an unknown template, and a
// template name that climbs out of its folder. Each returns 1 with a message that starts with
// "error: ".
TEST_F(TilesCommandTest, ProblemsLeaveTheFileAlone) {
  const std::string before = Read("scenes/level.json");
  struct Case {
    const char* path;
    const char* tile;
  };
  for (const Case c : {Case{"Board/Nothing", "Grid"}, Case{"Board", "Grid"},
                       Case{"Board/Spawn", "Missing"}, Case{"Board/Spawn", "../Grid"}}) {
    EXPECT_EQ(Run(c.path, c.tile, 2, 2), 1) << c.path << " " << c.tile;
    EXPECT_EQ(out.str().rfind("error: ", 0), 0u) << out.str();
  }
  EXPECT_EQ(RunTilesCommand(root.string(), "../level.json", "Board/Spawn", "Grid", 2, 2, out), 1);
  // One comparison covers all five failed runs, the scene path outside the folder included.
  EXPECT_EQ(Read("scenes/level.json"), before);
}

}  // namespace
}  // namespace pieces::test
