// The weighted spawner and the level manager's opening sequence and counters.
#include <gtest/gtest.h>

#include <set>

#include "hexblast_fixture.h"

namespace pieces::test {
namespace {

struct Draw {
  double u;
  int row;
};

TEST(WeightedSpawner, CumulativeWeightsAndDraws) {
  HexBlastWorld w;
  BlastSpawnner* spawner = nullptr;
  w.Load([&](Scene& s) {
    spawner = s.CreateGameObject("Spawner")->AddComponent<BlastSpawnner>();
    for (float chance : {100.0f, 100.0f, 200.0f}) spawner->enemies.push_back({"", {}, chance, 0.0});
  });
  EXPECT_DOUBLE_EQ(spawner->enemies[0]._weight, 100.0);
  EXPECT_DOUBLE_EQ(spawner->enemies[1]._weight, 200.0);
  EXPECT_DOUBLE_EQ(spawner->enemies[2]._weight, 400.0);
  EXPECT_DOUBLE_EQ(spawner->accumulatedWeights, 400.0);
  for (const Draw d :
       {Draw{0.25, 0}, Draw{0.26, 1}, Draw{0.5, 1}, Draw{0.0, 0}, Draw{0.51, 2}, Draw{0.999, 2}})
    EXPECT_EQ(spawner->IndexForValue(d.u), d.row) << d.u;

  // A first row of weight 0 only takes an exact 0; all weights 0 always give row 0.
  spawner->enemies = {{"", {}, 0.0f, 0.0}, {"", {}, 5.0f, 0.0}};
  spawner->Awake();
  EXPECT_EQ(spawner->IndexForValue(0.0), 0);
  EXPECT_EQ(spawner->IndexForValue(1e-12), 1);
  spawner->enemies = {{"", {}, 0.0f, 0.0}, {"", {}, 0.0f, 0.0}};
  spawner->Awake();
  EXPECT_EQ(spawner->IndexForValue(0.7), 0);
  spawner->enemies.clear();
  EXPECT_EQ(spawner->IndexForValue(0.7), -1);
}

// Twelve spawn points give twelve cells at Y 0.35, in child order, each template drawn
// in turn from the spawner's generator; every cell is listed once, whichever of the
// spawner and the tap input starts first.
TEST(WeightedSpawner, FillsEverySpawnPointInOrder) {
  for (const bool spawnerFirst : {false, true}) {
    HexBlastWorld w;
    GameObject* redCell = w.CellTemplate("RedCell", HexBlastWorld::Pieces(w.red, "R", 2));
    GameObject* blueCell = w.CellTemplate("BlueCell", HexBlastWorld::Pieces(w.blue, "B", 2));
    HexBlastWorld::Level level;
    w.Load([&](Scene& s) {
      level = w.AddLevel(s, 30, 5, spawnerFirst);
      level.spawner->enemies = {{"Red", redCell, 100.0f, 0.0}, {"Blue", blueCell, 300.0f, 0.0}};
      for (int i = 0; i < 12; ++i)
        s.CreateGameObject("Point " + std::to_string(i), level.grid)
            ->transform()
            .SetPosition({static_cast<float>(i % 4), 0.0f, static_cast<float>(i / 4)});
    });
    // Seeded between the spawner's creation, which seeds it from the world, and its first
    // frame, which draws.
    level.spawner->rand.Seed(42);
    w.Step();
    Random draws(42);
    ASSERT_EQ(level.cells->ChildCount(), 12);
    for (int i = 0; i < 12; ++i) {
      const GameObject& cell = level.cells->GetChild(i)->gameObject();
      const glm::vec3 p = cell.transform().Position();
      EXPECT_EQ(p, glm::vec3(static_cast<float>(i % 4), 0.35f, static_cast<float>(i / 4)));
      const int row = level.spawner->IndexForValue(draws.Value());
      // Cells beside one another are told apart by a number: "RedCell (2)".
      EXPECT_EQ(BaseName(cell.name), row == 0 ? "RedCell" : "BlueCell") << i;
    }
    std::set<const HexaTile*> unique;
    for (const Ref<HexaTile>& t : level.taps->allTiles) unique.insert(t.Get());
    EXPECT_EQ(level.taps->allTiles.size(), 12u) << "spawner first: " << spawnerFirst;
    EXPECT_EQ(unique.size(), 12u);
  }
}

// The spawner's draws follow the world's random numbers: a world seeded alike lays out
// the same board, one seeded otherwise another.
TEST(WeightedSpawner, TheBoardFollowsTheWorldsSeed) {
  auto board = [](std::uint64_t seed) {
    HexBlastWorld w;
    GameObject* redCell = w.CellTemplate("RedCell", HexBlastWorld::Pieces(w.red, "R", 2));
    GameObject* blueCell = w.CellTemplate("BlueCell", HexBlastWorld::Pieces(w.blue, "B", 2));
    w.world.random().Seed(seed);
    HexBlastWorld::Level level;
    w.Load([&](Scene& s) {
      level = w.AddLevel(s, 30, 5);
      level.spawner->enemies = {{"Red", redCell, 100.0f, 0.0}, {"Blue", blueCell, 100.0f, 0.0}};
      for (int i = 0; i < 32; ++i)
        s.CreateGameObject("Point " + std::to_string(i), level.grid)
            ->transform()
            .SetPosition({static_cast<float>(i % 8), 0.0f, static_cast<float>(i / 8)});
    });
    w.Step();
    std::string names;
    for (int i = 0; i < level.cells->ChildCount(); ++i)
      names += level.cells->GetChild(i)->gameObject().name.substr(0, 1);
    return names;
  };
  const std::string first = board(5);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(board(5), first);
  EXPECT_NE(board(6), first);
}

TEST(WeightedSpawner, AnEmptyTableCreatesNothingAndSaysSo) {
  HexBlastWorld w;
  CaptureSink log;
  ScopedLogSink scoped(log);
  HexBlastWorld::Level level;
  w.Load([&](Scene& s) {
    level = w.AddLevel(s, 30, 5);
    s.CreateGameObject("Point", level.grid);
  });
  w.Step();
  EXPECT_EQ(level.cells->ChildCount(), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// Before the first frame the texts read 30, 0/30 and 5 and the bar is empty; the opening
// panel fades in from 0.5 s to 1.5 s, and 0.5 s later the opening panel goes out, the
// counter panel comes in and the side bars slide in, 1.75 s in all.
TEST(BlastLevel, OpeningSequenceAndCounters) {
  HexBlastWorld w;
  HexBlastWorld::Level level;
  w.Load([&](Scene& s) { level = w.AddLevel(s, 30, 5); });
  w.Step();
  const GameManagerBlast& m = *level.manager;
  EXPECT_EQ(m.startCounterText->text, "30");
  EXPECT_EQ(m.currentCountText->text, "0/30");
  EXPECT_EQ(m.moveText->text, "5");
  EXPECT_EQ(m.slider->value, 0.0f);
  const CanvasGroup& opening = *level.opening->GetComponent<CanvasGroup>();
  const CanvasGroup& counter = *level.counter->GetComponent<CanvasGroup>();
  EXPECT_TRUE(level.opening->activeSelf());
  // Times from the first frame, in which the sequence was made.
  w.Advance(0.5 - kDt);
  EXPECT_EQ(opening.alpha, 0.0f);
  w.Advance(1.0 + kDt);
  EXPECT_FLOAT_EQ(opening.alpha, 1.0f);
  w.Advance(0.5 + kDt);
  EXPECT_FLOAT_EQ(m.leftSideBar->anchoredPosition.x, -200.0f);
  w.Advance(1.75 - 2 * kDt);
  EXPECT_TRUE(level.opening->activeSelf()) << w.world.time();
  w.Step();
  EXPECT_FALSE(level.opening->activeSelf());
  EXPECT_FLOAT_EQ(counter.alpha, 1.0f);
  EXPECT_FLOAT_EQ(m.leftSideBar->anchoredPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(m.rightSideBar->anchoredPosition.x, 0.0f);
}

}  // namespace
}  // namespace pieces::test
