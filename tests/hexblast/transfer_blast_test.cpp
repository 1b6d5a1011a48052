// The move of hex blast: a tapped cell pulls the matching top pieces of its group, a stack
// of more than 10 pieces blasts, scores its size, and new cells take the emptied places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

#include "hexblast_fixture.h"

namespace pieces::test {
namespace {

HexaTiles& StackOf(GameObject* o) {
  return *o->GetComponent<HexaTiles>();
}

// A level with a one-row spawn table of red cells, and the cells that build adds.
struct Blast {
  HexBlastWorld w;
  HexBlastWorld::Level level;
  void Load(const std::function<void(Scene&)>& build, int goal = 30) {
    GameObject* refill = w.CellTemplate("Refill", HexBlastWorld::Pieces(w.green, "G", 2));
    w.Load([&](Scene& s) {
      level = w.AddLevel(s, goal, 5);
      level.spawner->enemies.push_back({"Green", refill, 100.0f, 0.0});
      build(s);
    });
  }
  // Steps frame by frame until pred holds; the time since start, or -1.
  double TimeUntil(double start, const std::function<bool()>& pred, double limit = 5.0) {
    if (pred()) return w.world.time() - start;
    return w.StepUntil(pred, limit) ? w.world.time() - start : -1.0;
  }
  int CellCount() const { return level.cells->ChildCount(); }
};

std::vector<double> Since(std::vector<double> times, double start) {
  for (double& t : times) t -= start;
  return times;
}

// Each time is that of the first frame at or after the expected moment (frames of 1/120 s,
// which 0.08 s is not a multiple of): the waits keep their rhythm and do not drift.
void ExpectTimes(const std::vector<double>& actual, const std::vector<double>& expected,
                 const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_GE(actual[i], expected[i] - 1e-6) << what << " " << i;
    EXPECT_LT(actual[i], expected[i] + kDt - 1e-6) << what << " " << i;
  }
}

struct Timeline {
  int fromB;  // B's matching pieces; the receiver ends with 6 + 3 + fromB
  bool blasts;
};

class TransferTimeline : public ::testing::TestWithParam<Timeline> {};

// A receiver of 6 with the group [A, B], A holding 3 and B some pieces of its kind: the
// pieces jump 0.1 s apart, A and B leave when emptied, their places get new cells, and a
// receiver of 11 blasts (shrinks 0.08 s apart, leaves 0.88 s later, scores 0.5 s after
// that) while one of 10 stays.
TEST_P(TransferTimeline, PiecesMoveOneByOneAndAFullStackBlasts) {
  const Timeline c = GetParam();
  Blast b;
  GameObject *r, *a, *bb;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 6), 16, "Receiver", b.level.cells);
    a = b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "A", b.level.cells);
    bb = b.w.Cell(s, {-1, 0, 0}, b.w.Pieces(b.w.red, "R", c.fromB), 16, "B", b.level.cells);
  });
  b.w.Advance(0.6);
  ASSERT_EQ(Objects(r->GetComponent<HexaTile>()->neighboringObj),
            (std::vector<const GameObject*>{a, bb}));
  const double t0 = b.w.world.time() + kDt;
  b.w.Tap(*r);
  EXPECT_EQ(b.level.manager->finalLastTile.Get(), r);
  EXPECT_EQ(b.level.manager->moveCount, 4);
  const double aLeaves = b.TimeUntil(t0, [&] { return !a->activeSelf(); });
  const double bLeaves = b.TimeUntil(t0, [&] { return !bb->activeSelf(); });
  EXPECT_NEAR(aLeaves, 0.3, 1e-4);
  EXPECT_NEAR(bLeaves, 0.3 + 0.1 * c.fromB, 1e-4);
  EXPECT_EQ(StackOf(r).tiles.size(), static_cast<std::size_t>(9 + c.fromB));
  // Emptied givers: new cells at their places, the list of places used up.
  EXPECT_EQ(b.CellCount(), 5);
  EXPECT_TRUE(b.level.manager->tileDestory.empty());
  const Transform* newA = b.level.cells->GetChild(3);
  EXPECT_FLOAT_EQ(newA->Position().x, 1.0f);
  EXPECT_FLOAT_EQ(newA->Position().y, 0.35f);
  std::vector<double> jumps;
  for (int k = 0; k < 3 + c.fromB; ++k) jumps.push_back(0.1 * k);
  ExpectTimes(Since(b.w.SoundTimes("TicketPurchase"), t0), jumps, "piece jumps");

  b.w.Advance(2.0);
  if (!c.blasts) {
    EXPECT_TRUE(r->activeSelf());
    EXPECT_TRUE(b.w.SoundTimes("ItemPick").empty());
    EXPECT_EQ(b.level.manager->currentCount, 0);
    return;
  }
  const double blastStart = bLeaves;
  std::vector<double> shrinks;
  for (int k = 0; k < 11; ++k) shrinks.push_back(blastStart + 0.08 * k);
  ExpectTimes(Since(b.w.SoundTimes("ItemPick"), t0), shrinks, "shrinks");
  // The cell leaves the board, the star plays and the icon takes off 0.88 s in.
  ExpectTimes(Since(b.w.EffectTimes(), t0), {blastStart + 0.88}, "star effect");
  EXPECT_FALSE(r->activeSelf());
  for (const Ref<GameObject>& piece : StackOf(r).tiles)
    EXPECT_EQ(piece->transform().LocalScale(), glm::vec3(0.0f));
  ExpectTimes(Since(b.w.SoundTimes("FoodPurchase"), t0), {blastStart + 0.88 + 0.5}, "arrival");
  EXPECT_EQ(b.level.manager->currentCount, 11);
  EXPECT_EQ(b.level.manager->finalLastTile.Get(), nullptr);
  // The blasted cell's place has a new cell, and it left the list of all cells.
  EXPECT_EQ(b.CellCount(), 6);
  EXPECT_FLOAT_EQ(b.level.cells->GetChild(5)->Position().x, 0.0f);
  for (const Ref<HexaTile>& t : b.level.taps->allTiles) EXPECT_NE(&t->gameObject(), r);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransferTimeline,
                         ::testing::Values(Timeline{1, false}, Timeline{2, true}));

TEST(Transfer, PiecesLandOnTheNextSlotsAndARunEndsAtAnotherKind) {
  Blast b;
  GameObject *r, *g, *mixed;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 4), 16, "Receiver", b.level.cells);
    g = b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "Giver", b.level.cells);
    // From the top: two red pieces over a blue one.
    mixed = b.w.Cell(s, {-1, 0, 0}, {{b.w.blue, "B"}, {b.w.red, "R"}, {b.w.red, "R"}}, 16, "Mixed",
                     b.level.cells);
  });
  b.w.Advance(0.6);
  b.w.Tap(*r);
  b.w.Advance(1.5);
  ASSERT_EQ(StackOf(r).tiles.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) {
    const glm::vec3 at = StackOf(r).tiles[k]->transform().Position();
    const glm::vec3 slot = StackOf(r).stackPos[k]->Position();
    EXPECT_NEAR(glm::distance(at, slot), 0.0f, 1e-4f) << "piece " << k;
  }
  EXPECT_FALSE(g->activeSelf());
  ASSERT_TRUE(mixed->activeSelf());
  ASSERT_EQ(StackOf(mixed).tiles.size(), 1u);
  EXPECT_EQ(mixed->GetComponent<HexaTile>()->currentColor, b.w.blue->color);
  EXPECT_EQ(b.CellCount(), 4) << "only the emptied giver is replaced";
  EXPECT_EQ(b.w.SoundTimes("TicketPurchase").size(), 5u);
}

TEST(Transfer, PiecesBeyondTheLastSlotContinueTheSlotSpacing) {
  Blast b;
  GameObject* r;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 3, "Receiver", b.level.cells);
    b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "Giver", b.level.cells);
  });
  b.w.Advance(0.6);
  b.w.Tap(*r);
  b.w.Advance(1.5);
  ASSERT_EQ(StackOf(r).tiles.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(StackOf(r).tiles[k]->transform().Position().y, 0.2f * static_cast<float>(k), 1e-4f)
        << "piece " << k;
}

TEST(Transfer, AGiverThatLeftTheBoardGivesNothingAndIsNotRefilledTwice) {
  Blast b;
  GameObject *r, *g;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "Receiver", b.level.cells);
    g = b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "Giver", b.level.cells);
  });
  b.w.Advance(0.6);
  g->SetActive(false);  // left the board after the group was built
  b.w.Tap(*r);
  b.w.Advance(1.0);
  EXPECT_EQ(StackOf(r).tiles.size(), 2u);
  EXPECT_EQ(StackOf(g).tiles.size(), 3u);
  EXPECT_EQ(b.CellCount(), 2);
  EXPECT_EQ(b.level.manager->moveCount, 4);
}

// A giver that begins to blast while a transfer takes from it gives no more: its pieces are
// shrinking away, and the receiver keeps only whole pieces.
TEST(Transfer, AGiverThatBeginsToBlastMeanwhileGivesNoMore) {
  Blast b;
  GameObject *r, *g;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 1), 16, "Receiver", b.level.cells);
    g = b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "R", 12), 16, "Giver", b.level.cells);
  });
  b.w.Advance(0.6);
  b.w.Tap(*r);
  ASSERT_EQ(StackOf(g).tiles.size(), 11u);
  b.level.manager->StartDestory(*g);
  b.w.Advance(2.0);
  EXPECT_FALSE(g->activeSelf());
  ASSERT_EQ(StackOf(r).tiles.size(), 2u);
  for (const Ref<GameObject>& piece : StackOf(r).tiles)
    EXPECT_EQ(piece->transform().LocalScale(), glm::vec3(1.0f)) << piece->name;
  EXPECT_EQ(b.level.manager->currentCount, 11);
}

// Scores of three blasts from 0/30: 12/30, 23/30, then 34/30 and the win panel.
TEST(Blast, ScoresAddUpAndTheGoalShowsTheWinPanel) {
  Blast b;
  std::vector<GameObject*> full;
  b.Load([&](Scene& s) {
    const int sizes[] = {12, 11, 11};
    for (int i = 0; i < 3; ++i)
      full.push_back(b.w.Cell(s, {3.0f * static_cast<float>(i), 0, 3},
                              b.w.Pieces(b.w.red, "R", sizes[i]), 16, "Full " + std::to_string(i),
                              b.level.cells));
  });
  b.w.Step();
  GameManagerBlast& m = *b.level.manager;
  const Text& score = *m.currentCountText;
  EXPECT_EQ(score.text, "0/30");
  const char* expected[] = {"12/30", "23/30", "34/30"};
  for (int i = 0; i < 3; ++i) {
    m.finalLastTile = full[static_cast<std::size_t>(i)];
    m.StartDestory();
    b.w.Advance(2.0);
    EXPECT_EQ(score.text, expected[i]);
    EXPECT_EQ(b.level.winPanel->activeSelf(), i == 2) << "after blast " << i;
  }
  EXPECT_FLOAT_EQ(b.level.winPanel->GetComponent<CanvasGroup>()->alpha, 1.0f);
  EXPECT_GE(m.slider->value, 1.0f);
  EXPECT_EQ(b.w.SoundTimes("FoodPurchase").size(), 3u);
}

// A tap whose transfer moves nothing (same colour, other kind) starts no blast, whatever
// the previous tap recorded: nothing, or a cell that is blasting right now.
TEST(Blast, ATapThatMovedNothingStartsNoBlast) {
  Blast b;
  GameObject *r, *full;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "Receiver", b.level.cells);
    b.w.Cell(s, {1, 0, 0}, b.w.Pieces(b.w.red, "Other", 2), 16, "OtherKind", b.level.cells);
    full = b.w.Cell(s, {4, 0, 4}, b.w.Pieces(b.w.blue, "B", 11), 16, "Full", b.level.cells);
  });
  CaptureSink log;
  ScopedLogSink scoped(log);
  b.w.Advance(0.6);
  b.w.Tap(*r);  // the record is none
  EXPECT_EQ(b.level.manager->finalLastTile.Get(), r);
  EXPECT_TRUE(b.w.SoundTimes("TicketPurchase").empty());

  b.level.manager->finalLastTile = full;
  b.level.manager->StartDestory();
  b.w.Step();
  b.w.Tap(*r);  // the record is the blasting cell
  b.w.Advance(2.0);
  EXPECT_EQ(b.w.SoundTimes("ItemPick").size(), 11u);
  EXPECT_EQ(b.level.manager->currentCount, 11);
  EXPECT_TRUE(r->activeSelf());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A tap on another cell while a blast runs records that cell; the blast still finishes
// its own cell, scores it once and leaves the new record alone. A stack that loses pieces
// meanwhile is shrunk only as far as it goes.
TEST(Blast, ALaterTapOrAShrinkingStackDoesNotTurnTheBlast) {
  Blast b;
  GameObject *full, *other;
  b.Load([&](Scene& s) {
    full = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 12), 16, "Full", b.level.cells);
    other = b.w.Cell(s, {4, 0, 4}, b.w.Pieces(b.w.blue, "B", 3), 16, "Other", b.level.cells);
  });
  CaptureSink log;
  ScopedLogSink scoped(log);
  b.w.Advance(0.6);
  GameManagerBlast& m = *b.level.manager;
  m.finalLastTile = full;
  m.StartDestory();
  b.w.Advance(0.2);
  b.w.Tap(*other);
  EXPECT_EQ(m.finalLastTile.Get(), other);
  // Half the stack goes elsewhere while the top is shrinking.
  StackOf(full).tiles.resize(6);
  b.w.Advance(2.0);
  EXPECT_FALSE(full->activeSelf());
  EXPECT_TRUE(other->activeSelf());
  EXPECT_EQ(m.finalLastTile.Get(), other);
  EXPECT_EQ(m.currentCount, 6);
  for (const Ref<GameObject>& piece : StackOf(other).tiles)
    EXPECT_EQ(piece->transform().LocalScale(), glm::vec3(1.0f));
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// --- quick taps while transfers run

// Active cells standing at the X and Z of place.
int CellsAt(const Blast& b, const glm::vec3& place) {
  int n = 0;
  for (const Transform* child : b.level.cells->Children()) {
    const glm::vec3 p = child->Position();
    if (child->gameObject().activeSelf() && std::abs(p.x - place.x) < 1e-3f &&
        std::abs(p.z - place.z) < 1e-3f)
      ++n;
  }
  return n;
}

struct QuickTaps {
  const char* what;
  int giverPieces;     // red pieces of the shared giver G
  bool secondOnOther;  // the second tap goes to R2 (which shares G) rather than to R again
  int framesBetween;   // frames between the two taps (0: the very next frame)
  friend void PrintTo(const QuickTaps& c, std::ostream* os) { *os << c.what; }
};

class SharedGiver : public ::testing::TestWithParam<QuickTaps> {};

// R, G and R2 in a row, one colour, each within reach of its neighbours only: every cell's
// group holds the other two, so R's and R2's transfers share their givers. Two taps in
// quick succession run two transfers over the same givers; an emptied place gets one new
// cell, however many transfers found it empty.
TEST_P(SharedGiver, AnEmptiedPlaceGetsOneNewCell) {
  const QuickTaps c = GetParam();
  Blast b;
  GameObject *r, *g, *r2;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "R", b.level.cells);
    g = b.w.Cell(s, {0.7f, 0, 0}, b.w.Pieces(b.w.red, "R", c.giverPieces), 16, "G", b.level.cells);
    r2 = b.w.Cell(s, {1.4f, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "R2", b.level.cells);
  });
  b.w.Advance(0.6);
  const glm::vec3 places[] = {r->transform().Position(), g->transform().Position(),
                              r2->transform().Position()};
  b.w.Tap(*r);
  b.w.Step(c.framesBetween);
  b.w.Tap(c.secondOnOther ? *r2 : *r);
  b.w.Advance(3.0);
  for (const glm::vec3& place : places) EXPECT_EQ(CellsAt(b, place), 1) << "at x " << place.x;
  // Every active cell is listed once in the list of all cells, and nothing else is.
  int active = 0;
  for (const Transform* child : b.level.cells->Children())
    active += child->gameObject().activeSelf();
  EXPECT_EQ(b.level.taps->allTiles.size(), static_cast<std::size_t>(active));
  EXPECT_TRUE(b.level.manager->tileDestory.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Taps, SharedGiver,
    ::testing::Values(QuickTaps{"double tap, one piece", 1, false, 0},
                      QuickTaps{"double tap, three pieces", 3, false, 0},
                      QuickTaps{"double tap, three pieces, a few frames apart", 3, false, 5},
                      QuickTaps{"two cells, one piece", 1, true, 0},
                      QuickTaps{"two cells, three pieces", 3, true, 2}),
    [](const ::testing::TestParamInfo<QuickTaps>& info) {
      std::string name = info.param.what;
      std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return name;
    });

struct GiverReceiving {
  const char* what;
  const char* first;   // the cell tapped first: it receives from the other two
  const char* second;  // tapped while the first transfer runs: it takes from the first
  int framesBetween;
  friend void PrintTo(const GiverReceiving& c, std::ostream* os) { *os << c.what; }
};

class TopPieces : public ::testing::TestWithParam<GiverReceiving> {};

// A, B and C in a row, one colour, each within reach of its neighbours only, so every
// cell's group holds the other two. A second tap while the first transfer runs takes pieces
// off a cell that is receiving pieces meanwhile: it takes them off the top, so once all
// has landed every piece rests on the slot of its index, in one stack, and none is lost.
TEST_P(TopPieces, ATransferTakesItsGiversTopWhileTheGiverReceives) {
  const GiverReceiving c = GetParam();
  Blast b;
  std::map<std::string, GameObject*> cells;
  b.Load([&](Scene& s) {
    cells["A"] = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "A", b.level.cells);
    cells["B"] = b.w.Cell(s, {0.7f, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "B", b.level.cells);
    cells["C"] = b.w.Cell(s, {1.4f, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "C", b.level.cells);
  });
  b.w.Advance(0.6);
  std::vector<const GameObject*> pieces;
  for (const auto& [name, cell] : cells)
    for (const Ref<GameObject>& piece : StackOf(cell).tiles) pieces.push_back(piece.Get());
  b.w.Tap(*cells.at(c.first));
  b.w.Step(c.framesBetween);
  b.w.Tap(*cells.at(c.second));
  b.w.Advance(3.0);

  std::vector<const GameObject*> listed;
  for (const auto& [name, cell] : cells) {
    const HexaTiles& stack = StackOf(cell);
    for (std::size_t k = 0; k < stack.tiles.size(); ++k) {
      const GameObject* piece = stack.tiles[k].Get();
      listed.push_back(piece);
      if (!cell->activeSelf()) continue;
      EXPECT_LT(glm::distance(piece->transform().Position(), SlotPosition(stack, k)), 1e-4f)
          << piece->name << " at " << k << " of " << name;
    }
  }
  std::sort(pieces.begin(), pieces.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, pieces) << "every red piece in one stack, once";
}

INSTANTIATE_TEST_SUITE_P(Taps, TopPieces,
                         ::testing::Values(GiverReceiving{"middle then end", "B", "C", 0},
                                           GiverReceiving{"middle then end, later", "B", "C", 5},
                                           GiverReceiving{"middle then other end", "B", "A", 0},
                                           GiverReceiving{"end then middle", "A", "B", 0},
                                           GiverReceiving{"end then other end", "A", "C", 3}),
                         [](const ::testing::TestParamInfo<GiverReceiving>& info) {
                           std::string name = info.param.what;
                           std::erase_if(name, [](char ch) {
                             return !std::isalnum(static_cast<unsigned char>(ch));
                           });
                           return name;
                         });

// Every piece of the cells on the board rests on the slot of its index.
void ExpectPiecesOnTheirSlots(const Blast& b) {
  for (const Transform* child : b.level.cells->Children()) {
    const GameObject& cell = child->gameObject();
    if (!cell.activeSelf()) continue;
    const HexaTiles& stack = *cell.GetComponent<HexaTiles>();
    for (std::size_t k = 0; k < stack.tiles.size(); ++k)
      EXPECT_LT(glm::distance(stack.tiles[k]->transform().Position(), SlotPosition(stack, k)),
                1e-4f)
          << stack.tiles[k]->name << " at " << k << " of " << cell.name;
  }
}

// A cell that takes pieces while it punches, in on a refill or on a touch: the pieces come
// to rest on its slots once the punch is over.
TEST(Transfer, PiecesSentToAPunchingCellRestOnItsSlots) {
  {
    SCOPED_TRACE("a new cell tapped while it punches in");
    Blast b;
    GameObject* r;
    b.Load([&](Scene& s) {
      r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "R", b.level.cells);
      b.w.Cell(s, {0.7f, 0, 0}, b.w.Pieces(b.w.red, "R", 1), 16, "G", b.level.cells);
      b.w.Cell(s, {1.4f, 0, 0}, b.w.Pieces(b.w.green, "G", 3), 16, "N", b.level.cells);
    });
    b.w.Advance(0.6);
    b.w.Tap(*r);
    b.w.Advance(0.1);  // G is emptied and a new green cell punches in at its place
    ASSERT_EQ(b.CellCount(), 4);
    GameObject& fresh = b.level.cells->GetChild(3)->gameObject();
    b.w.Advance(0.12);  // it has found N, and is still punching
    ASSERT_EQ(fresh.GetComponent<HexaTile>()->neighboringObj.size(), 1u);
    ASSERT_GT(b.w.world.tweens().CountFor(fresh.transform()), 0u);
    b.w.Tap(fresh);
    b.w.Advance(2.0);
    EXPECT_EQ(StackOf(&fresh).tiles.size(), 5u);
    ExpectPiecesOnTheirSlots(b);
  }
  {
    SCOPED_TRACE("a swap selection punches the cell as its pieces land");
    Blast b;
    GameObject* r;
    b.Load([&](Scene& s) {
      s.CreateGameObject("Swaps")->AddComponent<SelectTileManager>();
      r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 2), 16, "R", b.level.cells);
      b.w.Cell(s, {0.7f, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "G", b.level.cells);
    });
    b.w.Advance(0.6);
    b.w.Tap(*r);        // selects it, and its transfer begins
    b.w.Advance(0.35);  // that punch is over before the pieces land
    b.w.Tap(*r);        // deselects it
    b.w.Advance(0.1);
    b.w.Tap(*r);  // selects it again: a punch while the pieces land
    b.w.Advance(2.0);
    EXPECT_EQ(StackOf(r).tiles.size(), 5u);
    ExpectPiecesOnTheirSlots(b);
  }
}

struct TapDuringTransfer {
  const char* what;
  const char* second;  // the cell tapped while R's transfer runs
  double after;        // seconds after the tap on R
  int score;           // pieces blasted in all
  friend void PrintTo(const TapDuringTransfer& c, std::ostream* os) { *os << c.what; }
};

class ReceiverCheck : public ::testing::TestWithParam<TapDuringTransfer> {};

// R (8 red) with its giver A (3 red) reaches 11 when its transfer ends 0.3 s after the tap.
// A tap on another cell meanwhile records that cell, but R is still checked at the end of
// its own transfer and blasts; so does Y (9 blue, giver Z of 2) at the end of its own.
// No stack stays on the board over 10 pieces, and each full stack blasts and scores once.
TEST_P(ReceiverCheck, EachTransferChecksItsOwnReceiver) {
  const TapDuringTransfer c = GetParam();
  Blast b;
  GameObject *r, *a, *lone, *y, *z;
  b.Load([&](Scene& s) {
    r = b.w.Cell(s, {0, 0, 0}, b.w.Pieces(b.w.red, "R", 8), 16, "R", b.level.cells);
    a = b.w.Cell(s, {0.7f, 0, 0}, b.w.Pieces(b.w.red, "R", 3), 16, "A", b.level.cells);
    lone = b.w.Cell(s, {4, 0, 4}, b.w.Pieces(b.w.yellow, "Y", 2), 16, "Lone", b.level.cells);
    y = b.w.Cell(s, {-4, 0, -4}, b.w.Pieces(b.w.blue, "B", 9), 16, "Y", b.level.cells);
    z = b.w.Cell(s, {-4.7f, 0, -4}, b.w.Pieces(b.w.blue, "B", 2), 16, "Z", b.level.cells);
  });
  b.w.Advance(0.6);
  const std::map<std::string, GameObject*> cells{{"R", r}, {"Lone", lone}, {"Y", y}};
  b.w.Tap(*r);
  b.w.Advance(c.after);
  b.w.Tap(*cells.at(c.second));
  b.w.Advance(4.0);
  for (const Transform* child : b.level.cells->Children()) {
    GameObject* cell = &child->gameObject();
    if (!cell->activeSelf()) continue;
    EXPECT_LE(StackOf(cell).tiles.size(), 10u) << cell->name;
  }
  EXPECT_FALSE(r->activeSelf());
  EXPECT_EQ(b.level.manager->currentCount, c.score);
  EXPECT_EQ(b.w.SoundTimes("FoodPurchase").size(), c.score / 11u);
  EXPECT_EQ(b.w.EffectTimes().size(), c.score / 11u);
  for (GameObject* place : {r, a, y, z}) EXPECT_EQ(CellsAt(b, place->transform().Position()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, ReceiverCheck,
    ::testing::Values(TapDuringTransfer{"a cell with an empty group", "Lone", 0.0, 11},
                      TapDuringTransfer{"a cell with an empty group, later", "Lone", 0.15, 11},
                      TapDuringTransfer{"a transfer that ends first", "Y", 0.0, 22},
                      TapDuringTransfer{"a transfer that ends last", "Y", 0.2, 22},
                      TapDuringTransfer{"the same cell", "R", 0.0, 11}),
    [](const ::testing::TestParamInfo<TapDuringTransfer>& info) {
      std::string name = info.param.what;
      std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return name;
    });

}  // namespace
}  // namespace pieces::test
