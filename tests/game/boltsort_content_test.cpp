// The bolt sort levels of the content folder: each loads, every nut the player can see and
// reach is hit by a tap on it, and a plain strategy wins every level.
#include <algorithm>

#include "engine/data/content.h"
#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

TEST(BoltSortContent, EveryLevelCanBeWon) {
  RegisterGameComponents();
  CaptureSink log;
  ScopedLogSink sink(log);
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  ASSERT_TRUE(source.listProblems().empty());
  world.prefs().SetInt("HasSeenTutorial", 1);

  int levels = 0;
  for (int index = 0; index < source.SceneCount(); ++index) {
    if (source.SceneFile(index).rfind("scenes/bolt", 0) != 0) continue;
    SCOPED_TRACE(source.SceneFile(index));
    ++levels;
    ASSERT_TRUE(world.LoadSceneNow(index));
    for (int i = 0; i < 3; ++i) world.Step(kDt);
    auto* game = world.scene().FindObjectOfType<InputManagerBolt>();
    ASSERT_NE(game, nullptr);
    std::vector<NutInfo*> nuts;
    world.scene().FindObjectsOfType(nuts);

    // Tap a reachable nut of the current bolt's colour, else one whose colour comes soonest
    // in the queue; wait for the landings between taps, and for a full bolt to be replaced.
    for (int taps = 0; game->currentBolt && taps < 200; ++taps) {
      if (game->currentBolt->currentComingNut.size() >= 3) {  // wait for the next bolt
        for (int i = 0; i < 60; ++i) world.Step(kDt);
        continue;
      }
      NutInfo* best = nullptr;
      std::size_t bestRank = 1000;
      for (NutInfo* nut : nuts) {
        if (nut->isPlaced || !nut->selfCollider->enabled()) continue;
        std::size_t rank = 999;
        for (std::size_t b = 0; b < game->comingBolts.size(); ++b)
          if (game->comingBolts[b]->boltName == nut->nutName) {
            rank = b;
            break;
          }
        if (rank < bestRank) bestRank = rank, best = nut;
      }
      ASSERT_NE(best, nullptr) << "no nut can be picked";
      const glm::vec3 p = Camera::Main(world)->WorldToScreenPoint(best->transform().Position());
      world.input().QueuePointerDown({p.x, p.y});
      world.input().QueuePointerUp({p.x, p.y});
      world.Step(kDt);
      ASSERT_TRUE(best->isPlaced) << "a tap on " << best->gameObject().Path() << " missed it";
      ASSERT_FALSE(game->isGameOver);
      for (int i = 0; i < 80; ++i) world.Step(kDt);
    }
    EXPECT_FALSE(game->currentBolt) << "not won";
    EXPECT_TRUE(world.scene().FindPath("Canvas/Win Panel")->activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
  EXPECT_GE(levels, 6);
}

}  // namespace
}  // namespace pieces::test
