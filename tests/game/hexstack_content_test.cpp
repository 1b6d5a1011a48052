// The hex stack connect levels of content/: each loads, passes the level checks, lays out
// its board, lets every stack be touched through the camera, and plays a merge.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/core/reflect_types.h"
#include "engine/data/content.h"
#include "engine/data/lint.h"
#include "engine/log/log.h"
#include "engine/ui/ui.h"
#include "game/hexstack/authoring/hexstack_lint.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/register_shell.h"
#include "tests/game/hexstack_support.h"
#include "tests/game/sim_play.h"

namespace pieces::hexstack_test {
namespace {

// The first parent_path drops the file name, the next two drop game and tests, which leaves the
// directory that holds content. With an absolute __FILE__ the scenes are found from whatever
// directory the test runs in.
const std::filesystem::path kContent =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "content";

struct Level {
  const char* file;
  int columns, rows;
  std::size_t colours;
  int goal;
};

TEST(HexStackContent, EachLevelLoadsLaysOutItsBoardAndPlays) {
  RegisterShellComponents();
  RegisterHexStackComponents();
  for (const Level& level :
       {Level{"scenes/hexstack01.json", 5, 6, 3, 30}, Level{"scenes/hexstack02.json", 6, 7, 4, 45},
        Level{"scenes/hexstack03.json", 7, 8, 5, 60}}) {
    SCOPED_TRACE(level.file);
    World world;
    CaptureSink log;
    ScopedLogSink scope(log);
    ContentStore store(world, kContent);
    test::SceneFileSource source(store, level.file);
    world.SetSceneSource(&source);
    ASSERT_TRUE(world.LoadSceneNow(0));
    for (const std::string& p : source.problems) ADD_FAILURE() << p;
    {
      // The level checks see the scene as the lint command does: built, not yet running.
      Scene staged(world, "lint", -1);
      // Problems from building the scene, the hex stack checks and the general checks go into one
      // list, so a run reports them together. The staged copy is gone at the end of this block,
      // before the level is played.
      std::vector<std::string> findings;
      ASSERT_TRUE(store.BuildScene(level.file, staged, findings));
      LintHexStackScene(staged, findings);
      LintReport report;
      for (const LintCheck& check : LintChecks()) check(staged, report);
      findings.insert(findings.end(), report.findings().begin(), report.findings().end());
      for (const std::string& f : findings) ADD_FAILURE() << f;
    }

    GridGenerator& grid = *GridGenerator::Instance.Get();
    // One stack for each place: 30, 42 and 56.
    ASSERT_EQ(grid.allTiles.size(), static_cast<std::size_t>(level.columns * level.rows));
    EXPECT_EQ(GameManagerHexStack::Instance->maxUnlockCount, level.goal);
    while (world.time() < 4.3) world.Step(kDt);
    // The opening sequence is over by 4.3 s. This count covers loading and opening; the one at the
    // end of the loop covers play as well.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // Every stack answers at its own screen point, through the level's own camera.
    const Camera& camera = *Camera::Main(world);
    // Vectors of floats have the ordering a set needs, and equal colours fold into one entry, so
    // the size is the number of colours on the board.
    std::set<std::vector<float>> colours;
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    for (const Ref<GameObject>& stack : grid.allTiles) {
      const glm::vec3 screen = camera.WorldToScreenPoint(stack->transform().Position());
      ASSERT_GT(screen.x, 0.0f);
      ASSERT_LT(screen.x, world.screenSize.x);
      // Press and release get a frame each. The release empties the line, so the next stack starts
      // alone, and a line of one costs no move.
      world.input().QueuePointerDown(glm::vec2(screen));
      world.Step(kDt);
      ASSERT_EQ(MatchingManager::Instance->connectedObjects.size(), 1u) << stack->name;
      EXPECT_EQ(MatchingManager::Instance->connectedObjects[0], stack.Get());
      world.input().QueuePointerUp(glm::vec2(screen));
      world.Step(kDt);
      Color c;
      ASSERT_TRUE(TryGetObjectColor(*stack, c));
      colours.insert({c.x, c.y, c.z, c.w});
      for (const Ref<GameObject>& other : grid.allTiles) {
        Color o;
        // Keeps the first pair of matching stacks found less than 2 units apart; !first ends the
        // search after that. Whether they are near enough to join is shown by the line of two
        // below.
        if (!first && other != stack && TryGetObjectColor(*other, o) && ColorsMatch(o, c) &&
            glm::distance(other->transform().Position(), stack->transform().Position()) < 2.0f) {
          first = stack.Get();
          second = other.Get();
        }
      }
    }
    EXPECT_EQ(colours.size(), level.colours);

    // A line of two same-coloured neighbours merges and costs a move.
    ASSERT_NE(first, nullptr);
    const int moves = GameManagerHexStack::Instance->moveCount;
    // Counted before the drag, because the merge takes the pieces out of first. Stacks of 3 and 4,
    // for example, must leave 7 on second.
    const int pieces = static_cast<int>(second->GetComponent<HexaTiles>()->tiles.size()) +
                       static_cast<int>(first->GetComponent<HexaTiles>()->tiles.size());
    world.input().QueuePointerDown(
        glm::vec2(camera.WorldToScreenPoint(first->transform().Position())));
    world.Step(kDt);
    // The move comes a frame after the press, so the line has already started on first. The order
    // matters: the pieces go to the last stack of the line.
    world.input().QueuePointerMove(
        glm::vec2(camera.WorldToScreenPoint(second->transform().Position())));
    world.Step(kDt);
    EXPECT_EQ(MatchingManager::Instance->connectedObjects.size(), 2u);
    EXPECT_TRUE(world.scene().FindPath("ConnectionLine")->activeSelf());
    world.input().QueuePointerUp(world.input().PointerPosition());
    for (int i = 0; i < 240; ++i) world.Step(kDt);
    EXPECT_EQ(GameManagerHexStack::Instance->moveCount, moves - 1);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(static_cast<int>(second->GetComponent<HexaTiles>()->tiles.size()), pieces);
    EXPECT_EQ(world.scene().FindPath("Canvas/CounterPanel/MovesText")->GetComponent<Text>()->text,
              std::to_string(moves - 1));

    // The completion panel's button is bound to the level flow.
    Button* next = world.scene().FindPath("Canvas/CompletedPanel/Button")->GetComponent<Button>();
    ASSERT_NE(next, nullptr);
    // Both sides must be the same component, so the button acts on the manager that runs in this
    // world.
    EXPECT_EQ(next->target->GetComponent<BoltSortGameManager>(),
              BoltSortGameManager::Instance.Get());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
}

}  // namespace
}  // namespace pieces::hexstack_test
