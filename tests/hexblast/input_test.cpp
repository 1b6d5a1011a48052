// Tap input (a press on a cell and the release anywhere) and the swap input.
#include <gtest/gtest.h>

#include <algorithm>

#include "hexblast_fixture.h"

namespace pieces::test {
namespace {

struct TapLevel {
  HexBlastWorld w;
  HexBlastWorld::Level level;
  GameObject* lone = nullptr;
  GameObject* receiver = nullptr;
  GameObject* giver = nullptr;
  TapLevel() {
    w.Load([&](Scene& s) {
      level = w.AddLevel(s, 30, 5);
      lone = w.Cell(s, {4, 0, 4}, w.Pieces(w.blue, "B", 2), 16, "Lone", level.cells);
      receiver = w.Cell(s, {0, 0, 0}, w.Pieces(w.red, "R", 2), 16, "Receiver", level.cells);
      giver = w.Cell(s, {1, 0, 0}, {{w.blue, "B"}, {w.red, "R"}}, 16, "Giver", level.cells);
    });
    w.Advance(0.6);
  }
};

// A tap on a cell with an empty group records it and counts a move, and nothing moves;
// the moves counter goes below zero.
TEST(TapInput, EveryTapOnACellCountsAMove) {
  TapLevel t;
  const char* shown[] = {"4", "3", "2", "1", "0", "-1"};
  for (const char* text : shown) {
    t.w.Tap(*t.lone);
    EXPECT_EQ(t.level.manager->moveText->text, text);
  }
  EXPECT_EQ(t.level.manager->finalLastTile.Get(), t.lone);
  EXPECT_EQ(t.lone->GetComponent<HexaTiles>()->tiles.size(), 2u);
  EXPECT_TRUE(t.w.SoundTimes("TicketPurchase").empty());
}

// The board's list of cells keeps each cell once, through removals and through a list
// set from outside (as data sets it), which the index of listed cells must follow.
TEST(TapInput, TheCellListHoldsEachCellOnce) {
  TapLevel t;
  TapManager& taps = *t.level.taps;
  HexaTile& lone = *t.lone->GetComponent<HexaTile>();
  HexaTile& giver = *t.giver->GetComponent<HexaTile>();
  const auto count = [&](const HexaTile& tile) {
    return std::count_if(taps.allTiles.begin(), taps.allTiles.end(),
                         [&](const Ref<HexaTile>& r) { return r.Get() == &tile; });
  };
  ASSERT_EQ(taps.allTiles.size(), 3u);
  taps.AddTile(lone);
  EXPECT_EQ(count(lone), 1) << "listed already";
  taps.RemoveTile(lone);
  EXPECT_EQ(count(lone), 0);
  taps.AddTile(lone);
  EXPECT_EQ(count(lone), 1) << "removed, then listed again";
  taps.allTiles = {Ref<HexaTile>(&giver)};
  taps.AddTile(giver);
  EXPECT_EQ(count(giver), 1) << "the list set from outside holds it already";
  taps.AddTile(lone);
  EXPECT_EQ(count(lone), 1) << "the list set from outside did not hold it";
  EXPECT_EQ(taps.allTiles.size(), 2u);
}

TEST(TapInput, TheReleaseActsOnThePressedCellWhereverItIs) {
  TapLevel t;
  t.w.Press(t.w.ScreenOf(*t.receiver));
  t.w.Step();
  t.w.world.input().QueuePointerMove({5.0f, 5.0f});
  t.w.Step();
  t.w.Release({5.0f, 5.0f});  // over empty space
  t.w.Step();
  EXPECT_EQ(t.level.manager->moveCount, 4);
  EXPECT_EQ(t.level.manager->finalLastTile.Get(), t.receiver);
  t.w.Advance(0.3);
  EXPECT_EQ(t.receiver->GetComponent<HexaTiles>()->tiles.size(), 3u);
  EXPECT_EQ(t.giver->GetComponent<HexaTile>()->currentColor, t.w.blue->color);

  // A press on empty space and its release do nothing.
  t.w.Press({5.0f, 5.0f});
  t.w.Step();
  t.w.Release(t.w.ScreenOf(*t.lone));
  t.w.Step();
  EXPECT_EQ(t.level.manager->moveCount, 4);
  EXPECT_EQ(t.level.taps->selectedObject.Get(), nullptr);
}

// Press A: A punches. Press A again: deselected, no punch. Press A, then a "Grids" place
// P: P punches, A jumps to 0.25 above P in 0.25 s and rescans there; a later press on P
// does nothing.
TEST(SwapInput, SelectDeselectAndMoveOntoAPlace) {
  HexBlastWorld w;
  GameObject *a, *place, *neighbour;
  SelectTileManager* swap = nullptr;
  w.Load([&](Scene& s) {
    swap = s.CreateGameObject("Swap")->AddComponent<SelectTileManager>();
    a = w.Cell(s, {-3, 0, -3}, w.Pieces(w.red, "R", 2), 16, "A");
    place = s.CreateGameObject("Place");
    place->tag = "Grids";
    place->transform().SetPosition({3, 0, 3});
    place->AddComponent<BoxCollider>()->size = {0.8f, 0.1f, 0.8f};
    neighbour = w.Cell(s, {4, 0, 3}, w.Pieces(w.red, "R", 2), 16, "Neighbour");
  });
  w.Advance(0.6);
  TweenSystem& tweens = w.world.tweens();
  auto press = [&](const GameObject& o) {
    w.Press(w.ScreenOf(o));
    w.Step();
    w.Release(w.ScreenOf(o));
    w.Step();
  };
  press(*a);
  EXPECT_EQ(swap->selectedObject.Get(), a);
  EXPECT_EQ(tweens.CountFor(a->transform()), 1u);
  w.Advance(0.4);
  press(*a);
  EXPECT_EQ(swap->selectedObject.Get(), nullptr);
  EXPECT_EQ(tweens.CountFor(a->transform()), 0u);

  press(*a);
  w.Press(w.ScreenOf(*place));
  w.Step();
  const double start = w.world.time();
  EXPECT_EQ(tweens.CountFor(place->transform()), 1u);
  EXPECT_TRUE(a->GetComponent<HexaTile>()->neighboringObj.empty());
  ASSERT_TRUE(w.StepUntil([&] { return swap->selectedObject.Get() == nullptr; }, 1.0));
  EXPECT_NEAR(w.world.time() - start, 0.25, kDt + 1e-6);
  EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(3, 0.25f, 3)), 0.0f, 1e-5f);
  // The rescan at the new place finds the red neighbour.
  EXPECT_EQ(Objects(a->GetComponent<HexaTile>()->neighboringObj),
            (std::vector<const GameObject*>{neighbour}));
  w.Release(w.ScreenOf(*place));
  w.Step();
  w.Advance(0.4);
  press(*place);
  w.Advance(0.5);
  EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(3, 0.25f, 3)), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace pieces::test
