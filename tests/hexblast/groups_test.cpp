// Colour groups of hex blast cells: the scan of direct neighbours, the growth 0.5 s later,
// and the shared breadth-first growth against the literal pass-by-pass one.
#include <gtest/gtest.h>

#include <random>

#include "game/tools/tile_layout.h"
#include "hexblast_fixture.h"
#include "plain_growth.h"

namespace pieces::test {
namespace {

using Group = std::vector<const GameObject*>;

HexaTile& CellOf(GameObject* o) {
  return *o->GetComponent<HexaTile>();
}

TEST(ColourGroups, ScanFindsDirectNeighboursThenGrowthAddsTheRest) {
  HexBlastWorld w;
  GameObject *a, *b, *c, *lone, *x, *y;
  w.Load([&](Scene& s) {
    a = w.Cell(s, {0, 0, 0}, w.Pieces(w.red, "R", 2), 16, "A");
    b = w.Cell(s, {1, 0, 0}, w.Pieces(w.red, "R", 2), 16, "B");
    c = w.Cell(s, {2, 0, 0}, w.Pieces(w.red, "R", 2), 16, "C");
    // Red, but touching only a blue cell next to A: not in A's group.
    y = w.Cell(s, {-1, 0, 0}, w.Pieces(w.blue, "B", 2), 16, "Y");
    x = w.Cell(s, {-1, 0, -1}, w.Pieces(w.red, "R", 2), 16, "X");
    lone = w.Cell(s, {6, 0, 6}, w.Pieces(w.red, "R", 2), 16, "Lone");
  });
  w.Step();
  EXPECT_TRUE(CellOf(a).neighboringObj.empty()) << "nothing before 0.1 s";
  w.Advance(0.1 - kDt);
  EXPECT_EQ(Objects(CellOf(a).neighboringObj), (Group{b}));
  EXPECT_EQ(Objects(CellOf(c).neighboringObj), (Group{b}));
  EXPECT_EQ(Objects(CellOf(x).neighboringObj), (Group{}));
  w.Advance(0.5 - kDt);
  EXPECT_EQ(Objects(CellOf(a).neighboringObj), (Group{b})) << "growth is due at 0.6 s";
  w.Step();
  EXPECT_EQ(Objects(CellOf(a).neighboringObj), (Group{b, c}));
  EXPECT_EQ(Objects(CellOf(c).neighboringObj), (Group{b, a}));
  EXPECT_EQ(Objects(CellOf(b).neighboringObj), (Group{a, c}));
  EXPECT_TRUE(CellOf(lone).neighboringObj.empty());
  EXPECT_TRUE(CellOf(y).neighboringObj.empty());

  // A rescan empties the group at once: B turned blue, so A has no neighbour left and
  // nothing grows from it.
  b->GetComponent<HexaTiles>()->tiles.back()->GetComponent<MeshRenderer>()->sharedMaterial = w.blue;
  CellOf(b).ChangeColorAgain();
  CellOf(a).StartScan();
  EXPECT_TRUE(CellOf(a).neighboringObj.empty());
  w.Advance(0.6);
  EXPECT_TRUE(CellOf(a).neighboringObj.empty());
}

// Space rescans every cell; S copies the group into newGameDestoryList, one entry every
// 0.2 s. ConnectOthers joins the groups of same-colour members.
TEST(ColourGroups, KeysAndConnectOthers) {
  HexBlastWorld w;
  GameObject *a, *b, *c;
  TapManager* taps = nullptr;
  w.Load([&](Scene& s) {
    taps = s.CreateGameObject("Taps")->AddComponent<TapManager>();
    a = w.Cell(s, {0, 0, 0}, w.Pieces(w.red, "R", 1), 4, "A");
    b = w.Cell(s, {1, 0, 0}, w.Pieces(w.red, "R", 1), 4, "B");
    c = w.Cell(s, {2, 0, 0}, w.Pieces(w.red, "R", 1), 4, "C");
  });
  w.Advance(0.6);
  w.world.input().QueueKeyDown(Key::S);
  w.Step();
  const double start = w.world.time();
  EXPECT_EQ(Objects(CellOf(a).newGameDestoryList), (Group{b}));
  w.Advance(0.2 - kDt);
  EXPECT_EQ(CellOf(a).newGameDestoryList.size(), 1u);
  w.Step();
  EXPECT_NEAR(w.world.time() - start, 0.2, 1e-6);
  EXPECT_EQ(Objects(CellOf(a).newGameDestoryList), (Group{b, c}));

  w.world.input().QueueKeyDown(Key::Space);
  w.Step();
  EXPECT_EQ(Objects(CellOf(a).neighboringObj), (Group{b}));
  EXPECT_EQ(Objects(CellOf(b).neighboringObj), (Group{a, c}));
  // Before the growth: A takes in B's group, which holds C.
  CellOf(a).ConnectOthers();
  EXPECT_EQ(Objects(CellOf(a).neighboringObj), (Group{b, c}));
  EXPECT_EQ(taps->allTiles.size(), 3u);
}

// Recolours one cell from a routine that runs between two cells' growth steps of the same
// frame: the later growth must see the new colour, not results kept from the earlier one.
class Recolour final : public Component {
 public:
  Ref<HexaTile> victim;
  Color colour{0.0f};
  void Awake() override { world().routines().Start(*this, Arm()); }

 private:
  Routine Arm() {
    co_await Wait(0.1);
    world().routines().Start(*this, Strike());
  }
  Routine Strike() {
    co_await Wait(0.5);
    victim->currentColor = colour;
  }
};

TEST(ColourGroups, GrowthSeesChangesMadeBetweenGrowthSteps) {
  HexBlastWorld w;
  std::vector<GameObject*> l;
  w.Load([&](Scene& s) {
    for (int i = 0; i < 5; ++i) {
      l.push_back(w.Cell(s, {static_cast<float>(i), 0, 0}, w.Pieces(w.red, "R", 1), 4,
                         "L" + std::to_string(i)));
      if (i == 1) {
        // Created after L1 and before L2: its routines run between theirs.
        auto* r = s.CreateGameObject("Recolour")->AddComponent<Recolour>();
        r->victim = l[1]->GetComponent<HexaTile>();
        r->colour = w.blue->color;
      }
    }
  });
  w.Advance(0.6);
  EXPECT_EQ(Objects(CellOf(l[0]).neighboringObj), (Group{l[1], l[2], l[3], l[4]}));
  EXPECT_EQ(Objects(CellOf(l[1]).neighboringObj), (Group{l[0], l[2], l[3], l[4]}));
  // L1 is blue from here on: it still leads L2 to L0 (it is in L2's list from the scan),
  // but it no longer joins L3's or L4's group.
  EXPECT_EQ(Objects(CellOf(l[2]).neighboringObj), (Group{l[1], l[3], l[0], l[4]}));
  EXPECT_EQ(Objects(CellOf(l[3]).neighboringObj), (Group{l[2], l[4]}));
  EXPECT_EQ(Objects(CellOf(l[4]).neighboringObj), (Group{l[3], l[2]}));
}

struct RandomBoard {
  unsigned seed;
  int colours;   // how many colours the cells are drawn from
  double holes;  // share of places left empty
  double stale;  // share of cells recoloured between their scan and their growth
  double far;    // share of cells that reach two rings
};

class GrowthIdentity : public ::testing::TestWithParam<RandomBoard> {};

// Every cell's group after the growth frame equals the literal growth made on the same
// board state, entry for entry.
TEST_P(GrowthIdentity, SharedBreadthFirstGrowthMatchesThePlainGrowth) {
  const RandomBoard b = GetParam();
  std::mt19937 rng(b.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  HexBlastWorld w;
  Material* palette[] = {w.red, w.blue, w.green, w.yellow};
  std::vector<GameObject*> cells;
  w.Load([&](Scene& s) {
    for (const TilePlacement& p : LayoutHexTiles({-6, 0, -5}, {0.5f, 0.1f, 0.4330127f}, {15, 12})) {
      if (u(rng) < b.holes) continue;
      Material* m = palette[static_cast<int>(u(rng) * b.colours)];
      GameObject* cell = w.Cell(s, p.position, w.Pieces(m, m->name, 1), 2, TileName(p.id));
      HexaTile& tile = CellOf(cell);
      tile.sphereRadius = u(rng) < b.far ? 1.3f : 0.6f;
      cells.push_back(cell);
    }
  });
  w.Advance(0.1);
  // Between scan and growth: some colours change, some cells leave the board.
  for (GameObject* cell : cells) {
    if (u(rng) < b.stale) CellOf(cell).currentColor = palette[rng() % b.colours]->color;
    if (u(rng) < b.stale / 2) cell->SetActive(false);
  }
  w.Advance(0.5 - kDt);
  std::vector<Group> expected;
  for (GameObject* cell : cells) {
    HexaTile& tile = CellOf(cell);
    const std::vector<Ref<GameObject>> scanned = tile.neighboringObj;
    PlainGrowth(tile);
    expected.push_back(Objects(tile.neighboringObj));
    tile.neighboringObj = scanned;
  }
  w.Step();  // the growth frame of every cell still on the board
  std::size_t grown = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i]->activeSelf()) continue;
    EXPECT_EQ(Objects(CellOf(cells[i]).neighboringObj), expected[i]) << cells[i]->name;
    grown += expected[i].size();
  }
  EXPECT_GT(grown, cells.size()) << "the boards must make groups worth comparing";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, GrowthIdentity,
    ::testing::Values(RandomBoard{1, 1, 0.0, 0.0, 0.0}, RandomBoard{2, 2, 0.1, 0.0, 0.0},
                      RandomBoard{3, 3, 0.2, 0.1, 0.2}, RandomBoard{4, 2, 0.0, 0.3, 0.5},
                      RandomBoard{5, 4, 0.3, 0.2, 0.3}, RandomBoard{6, 1, 0.25, 0.05, 1.0}));

}  // namespace
}  // namespace pieces::test
