// The figures of `pieces lint --rate` come from models of the games' rules in their authoring
// parts. These tests hold the models to the games: the hex stack model lays out the board
// the live game lays out from the same random numbers, and pours, collects and refills as
// the game does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/scene.h"
#include "engine/data/content.h"
#include "engine/time/random.h"
#include "game/authoring_module.h"
#include "game/boltsort/authoring/boltsort_lint.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/authoring/hexblast_model.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexstack/authoring/hexstack_model.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/register_games.h"
#include "tests/game/sim_play.h"

namespace pieces::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// The model of a scene file of the shipped content, built as lint builds it.
hexstack::Model StackModel(const std::string& file) {
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  Scene scene(world, file, -1);
  std::vector<std::string> problems;
  EXPECT_TRUE(store.BuildScene(file, scene, problems)) << problems.front();
  hexstack::Model model;
  std::string why;
  EXPECT_TRUE(hexstack::BuildModel(scene, model, why)) << why;
  return model;
}

TEST(LevelRating, TheHexStackModelLaysOutTheBoardTheGameLaysOut) {
  RegisterGameComponents();
  for (const char* file : {"scenes/hexstack01.json", "scenes/hexstack05.json"}) {
    for (std::uint64_t seed : {1u, 7u}) {
      SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
      ScriptedPlay play(PIECES_CONTENT_DIR, seed, kFrame);
      const int index = play.IndexOf(file);
      ASSERT_GE(index, 0);
      const hexstack::Model model = StackModel(file);
      ASSERT_TRUE(play.Load(index));
      const GridGenerator& grid = *GridGenerator::Instance.Get();
      Random random(seed);
      const hexstack::Board board = hexstack::FirstBoard(model, random);
      ASSERT_EQ(grid.allTiles.size(), board.pieces.size());
      // Colours are indices in the model; the game's stacks of one index share a colour and
      // stacks of different indices differ.
      std::vector<Color> colourOf(16);
      std::vector<bool> seen(16, false);
      for (std::size_t p = 0; p < board.pieces.size(); ++p) {
        const GameObject& stack = *grid.allTiles[p];
        EXPECT_EQ(static_cast<int>(stack.GetComponent<HexaTiles>()->tiles.size()), board.pieces[p]);
        Color c;
        ASSERT_TRUE(TryGetObjectColor(stack, c));
        const auto k = static_cast<std::size_t>(board.colour[p]);
        if (!seen[k]) {
          colourOf[k] = c;
          seen[k] = true;
        }
        EXPECT_TRUE(ColorsMatch(colourOf[k], c)) << "place " << p;
      }
    }
  }
}

TEST(LevelRating, TheHexBlastModelSpawnsTheCellsTheGameSpawns) {
  RegisterGameComponents();
  for (const char* file : {"scenes/hexblast01.json", "scenes/hexblast06.json"}) {
    for (std::uint64_t seed : {1u, 5u}) {
      SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
      hexblast::Model model;
      {
        World world;
        ContentStore store(world, PIECES_CONTENT_DIR);
        Scene scene(world, file, -1);
        std::vector<std::string> problems;
        ASSERT_TRUE(store.BuildScene(file, scene, problems));
        std::string why;
        ASSERT_TRUE(hexblast::BuildModel(scene, model, why)) << why;
      }
      ScriptedPlay play(PIECES_CONTENT_DIR, seed, kFrame);
      ASSERT_TRUE(play.Load(play.IndexOf(file)));
      play.Frames(1);  // the spawner makes the starting cells before its first frame
      Random random = hexblast::SpawnerRandom(seed);
      const hexblast::Board board = hexblast::FirstBoard(model, random);
      const GameObject* cells = play.world.scene().FindPath("Board/Cells");
      ASSERT_TRUE(cells);
      ASSERT_EQ(cells->transform().Children().size(), board.stacks.size());
      // Kinds are numbered in the model in the order the spawn table first shows them.
      std::vector<std::string> kinds;
      for (std::size_t c = 0; c < board.stacks.size(); ++c) {
        const HexaTiles* stack =
            cells->transform().Children()[c]->gameObject().GetComponent<HexaTiles>();
        ASSERT_TRUE(stack);
        ASSERT_EQ(stack->tiles.size(), board.stacks[c].size()) << "cell " << c;
        for (std::size_t k = 0; k < stack->tiles.size(); ++k) {
          const std::string kind = stack->tiles[k]->GetComponent<Tiles>()->tileName;
          const auto id = static_cast<std::size_t>(board.stacks[c][k]);
          if (kinds.size() <= id) kinds.resize(id + 1);
          if (kinds[id].empty()) kinds[id] = kind;
          EXPECT_EQ(kinds[id], kind) << "cell " << c << ", piece " << k;
        }
      }
    }
  }
}

TEST(LevelRating, ALinePoursOntoItsLastStackAndAFullOneIsCollected) {
  hexstack::Model model;
  model.places = {{0, 0}, {1, 0}, {2, 0}};
  model.near = {{1}, {0, 2}, {1}};
  model.templateColour = {0};
  model.templatePieces = {4};
  model.goal = 12;
  Random random(1);
  hexstack::Board board = hexstack::FirstBoard(model, random);
  // 4 + 4 = 8 stays on the board; the emptied place gets a new stack.
  EXPECT_EQ(hexstack::PlayLine(model, board, {0, 1}, random), 0);
  EXPECT_EQ(board.pieces, (std::vector<int>{4, 8, 4}));
  // 4 + 8 = 12 is more than 10: collected, counted and its place refilled; the goal is met.
  EXPECT_EQ(hexstack::PlayLine(model, board, {2, 1}, random), 12);
  EXPECT_EQ(board.count, 12);
  EXPECT_TRUE(board.won);
  EXPECT_EQ(board.pieces, (std::vector<int>{4, 4, 4}));
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scene built from text as lint builds it, in the content folder's templates.
struct TextScene {
  World world;
  ContentStore store{world, PIECES_CONTENT_DIR};
  Scene scene{world, "level", -1};
  TextScene(const std::string& file, const std::string& text) {
    std::vector<std::string> problems;
    EXPECT_TRUE(store.BuildSceneText(ContentStore::DisplayName(file), text, scene, problems))
        << (problems.empty() ? "" : problems[0]);
  }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The figures `pieces lint --rate` prints for a scene: the first module that rates it.
LevelRating Rate(const Scene& scene) {
  LevelRating rating;
  for (const AuthoringModule* module : AuthoringModules())
    if (module->rateLevel && module->rateLevel(scene, rating)) break;
  return rating;
}

TEST(LevelRating, RandomBoltPlaysLoseOnlyWhereATapCanGoWrong) {
  RegisterGameComponents();
  const std::string boot =
      ReadText(std::filesystem::path(PIECES_CONTENT_DIR) / "scenes/bolt01.json");
  // Three bolts of three colours, nine nuts in one layer: a play that boxes six nuts of the
  // later colours before the first bolt is full loses.
  {
    TextScene level("scenes/bolt01.json", boot);
    const LevelRating r = Rate(level.scene);
    EXPECT_EQ(r.game, "boltsort");
    EXPECT_TRUE(r.figures["winnable"]);
    EXPECT_GT(r.figures["randomLoss"].get<double>(), 0.0);
    EXPECT_LT(r.figures["randomLoss"].get<double>(), 1.0);
  }
  // Every bolt and nut of one colour: every tap goes onto a bolt, no play loses.
  {
    std::string one = boot;
    for (const char* colour : {"\"red\"", "\"yellow\""}) one = Replaced(one, colour, "\"blue\"");
    TextScene level("scenes/bolt01.json", one);
    const LevelRating r = Rate(level.scene);
    EXPECT_TRUE(r.figures["winnable"]);
    EXPECT_EQ(r.figures["randomLoss"].get<double>(), 0.0);
  }
}

TEST(LevelRating, AColourTrayWithAColourShortOfThreeCannotBeWon) {
  RegisterGameComponents();
  const std::string level =
      ReadText(std::filesystem::path(PIECES_CONTENT_DIR) / "scenes/colourtray01.json");
  {
    TextScene scene("scenes/colourtray01.json", level);
    const LevelRating r = Rate(scene.scene);
    EXPECT_EQ(r.game, "colourtray");
    EXPECT_TRUE(r.figures["solvable"]);  // three of each of four colours
  }
  // One of the three blue balls made pink: two blue and one pink ball never line up three,
  // so no order of taps wins, and every random play ends with them in the tray.
  const std::size_t blue = level.find("\"BallBlue\"");
  ASSERT_NE(blue, std::string::npos);
  std::string odd = level;
  odd.replace(blue, 10, "\"BallPink\"");
  TextScene scene("scenes/colourtray01.json", odd);
  const LevelRating r = Rate(scene.scene);
  EXPECT_FALSE(r.figures["solvable"]);
  EXPECT_EQ(r.figures["randomLoss"].get<double>(), 1.0);
}

}  // namespace
}  // namespace pieces::test
