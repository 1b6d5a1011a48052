// The hex blast levels of the content folder: each loads without a problem, fills every
// spawn point, binds its win panel to the level flow, and can be played to its win.
#include <gtest/gtest.h>

#include "engine/data/content.h"
#include "hexblast_fixture.h"
#include "tests/game/sim_play.h"

namespace pieces::test {
namespace {

class HexBlastLevel : public ::testing::TestWithParam<const char*> {};

TEST_P(HexBlastLevel, LoadsAndCanBeWon) {
  RegisterGameComponents();
  World world;
  CaptureSink log;
  ScopedLogSink scoped(log);
  ContentStore store(world, PIECES_CONTENT_DIR);
  SceneFileSource source(store, GetParam());
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0)) << ::testing::PrintToString(source.problems);
  ASSERT_TRUE(BlastSpawnner::Instance && TapManager::Instance && GameManagerBlast::Instance);
  BlastSpawnner::Instance->rand.Seed(3);
  world.Step(kDt);

  const GameObject* grid = world.scene().FindPath("Board/Grid");
  ASSERT_TRUE(grid);
  const int places = grid->transform().ChildCount();
  EXPECT_GE(places, 30);
  EXPECT_EQ(world.scene().FindPath("Board/Cells")->transform().ChildCount(), places);
  EXPECT_EQ(TapManager::Instance->allTiles.size(), static_cast<std::size_t>(places));
  ASSERT_TRUE(Camera::Main(world));
  GameManagerBlast& manager = *GameManagerBlast::Instance;
  const Button* next = manager.winPanel->GetComponentInChildren<Button>(true);
  ASSERT_TRUE(next && next->target);
  const Component* flow = nullptr;
  for (const auto& c : next->target->Components())
    if (c->TypeName() == next->component) flow = c.get();
  ASSERT_TRUE(flow && flow->TypeName() == "BoltSortGameManager");
  EXPECT_TRUE(flow->type()->FindOperation(next->operation));

  // Greedy play: tap the cell with the largest group, then let the move play out.
  for (int tap = 0; tap < 300 && !manager.winPanel->activeSelf(); ++tap) {
    for (double t = 0; t < 2.0; t += kDt) world.Step(kDt);
    // The win panel may have come up while the move played out; its button may lie over
    // any cell, so no tap follows it.
    if (manager.winPanel->activeSelf()) break;
    HexaTile* best = nullptr;
    for (const Ref<HexaTile>& cell : TapManager::Instance->allTiles)
      if (cell && cell->gameObject().activeInHierarchy() &&
          (!best || cell->neighboringObj.size() > best->neighboringObj.size()))
        best = cell.Get();
    ASSERT_TRUE(best);
    const glm::vec2 p(Camera::Main(world)->WorldToScreenPoint(best->transform().Position()));
    world.input().QueuePointerDown(p);
    world.input().QueuePointerUp(p);
    world.Step(kDt);
  }
  for (double t = 0; t < 2.0; t += kDt) world.Step(kDt);
  EXPECT_TRUE(manager.winPanel->activeSelf()) << manager.currentCount << "/" << manager.maxCount;
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, HexBlastLevel,
                         ::testing::Values("scenes/hexblast01.json", "scenes/hexblast02.json",
                                           "scenes/hexblast03.json"));

}  // namespace
}  // namespace pieces::test
