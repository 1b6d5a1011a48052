// The games' invariant checks: each invariant catches a broken state made by hand on a
// shipped level, and a level played gently (one move at a time, each left to end) passes.
#include <cctype>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui.h"
#include "game/boltsort/authoring/boltsort_lint.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/colourtray/colour_tray_goal.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"
#include "game/shelfsort/shelf_sort.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"
#include "storm_level.h"

namespace pieces::storm {
namespace {

// One way to break a level: `what` labels the failure output, `breakIt` edits a freshly opened
// level in place, and `invariant` is the one name the check must report for it. A case that trips
// several invariants has to name the one the check reports first.
struct BrokenCase {
  const char* what;
  std::function<void(StormLevel&)> breakIt;
  const char* invariant;
};

// Opens scene, lets it run clean for settle frames, breaks it and looks once.
void ExpectCaught(const std::string& scene, int settle, const std::vector<BrokenCase>& cases) {
  // Each case gets a level of its own, so the damage of one case can't be what the next one is
  // caught for.
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    StormLevel level;
    ASSERT_TRUE(level.Open(scene));
    const auto before = level.Run(settle);
    // A violation before the break would make the later find meaningless, so the settled level has
    // to be clean first. A failed ASSERT returns from this function and skips the remaining cases,
    // while the EXPECT at the end lets them go on.
    ASSERT_FALSE(before) << Shown(before);
    c.breakIt(level);
    // No frames are run between the break and this look, so the game gets no chance to move or
    // repair what was broken.
    const auto found = level.Look();
    ASSERT_TRUE(found) << "not caught";
    EXPECT_EQ(found->invariant, c.invariant) << Shown(found);
  }
}

// Collects the components of one type whose object is active along with its parents. The result is
// a snapshot: once an object is switched off, a later call leaves it out and the indexes after it
// move down by one.
template <class T>
std::vector<T*> Active(const Scene& scene) {
  std::vector<T*> out;
  for (T* t : AllWith<T>(scene))
    if (t->gameObject().activeInHierarchy()) out.push_back(t);
  return out;
}

// Moves an object by an offset from where it stands now. It changes neither lists nor flags, so
// the game's own records still describe the old place.
void Shift(GameObject& o, glm::vec3 by) {
  o.transform().SetPosition(o.transform().Position() + by);
}

// ---------------------------------------------------------------- bolt sort

InputManagerBolt& BoltGame(StormLevel& l) {
  // The result of the search is dereferenced unchecked, so this may only be used on a bolt sort
  // scene.
  return *l.world.scene().FindObjectOfType<InputManagerBolt>();
}
// Returns the n-th nut not yet marked as placed, and `at` throws when there are fewer. The list is
// rebuilt on each call, so marking a nut as placed shifts the numbers of those after it.
NutInfo& LooseNut(StormLevel& l, std::size_t n = 0) {
  std::vector<NutInfo*> loose;
  for (NutInfo* nut : AllWith<NutInfo>(l.world.scene()))
    if (!nut->isPlaced) loose.push_back(nut);
  return *loose.at(n);
}

TEST(BoltSortCheck, CatchesEachBrokenInvariant) {
  ExpectCaught(
      "bolt01", 30,
      {{"a nut on the bolt and in a box",
        [](StormLevel& l) {
          NutInfo& nut = LooseNut(l);
          nut.isPlaced = true;
          // The nut goes on the bolt's list and on the box list below, and it is marked as placed,
          // so the double listing doesn't come with a loose flag.
          BoltGame(l).currentBolt->currentComingNut.push_back(&nut.transform());
          BoltGame(l).nuts.push_back(&nut.transform());
        },
        invariant::kListedTwice},
       {"a nut twice in the boxes",
        [](StormLevel& l) {
          NutInfo& nut = LooseNut(l);
          nut.isPlaced = true;
          // The nut stands at the first box, so its first entry is in place. The same nut at index
          // 1 as well is what has to be reported.
          nut.transform().SetPosition(BoltGame(l).boxPos[0]->Position());
          BoltGame(l).nuts = {&nut.transform(), &nut.transform()};
        },
        invariant::kListedTwice},
       {"a loose nut moved",
        [](StormLevel& l) {
          // The nut keeps `isPlaced` false, so it still counts as loose and is expected where the
          // level put it.
          Shift(LooseNut(l).gameObject(), {0.5f, 0, 0});
        },
        invariant::kOffPlace},
       {"a box nut beside its box",
        [](StormLevel& l) {
          NutInfo& nut = LooseNut(l);
          // The nut is marked and listed like a boxed one but never moved, so it still lies at its
          // loose place instead of at its box.
          nut.isPlaced = true;
          BoltGame(l).nuts.push_back(&nut.transform());
        },
        invariant::kOffPlace},
       {"a picked nut on no list", [](StormLevel& l) { LooseNut(l).isPlaced = true; },
        invariant::kCount},
       {"a nut gone", [](StormLevel& l) { l.world.DestroyImmediate(&LooseNut(l).gameObject()); },
        invariant::kCount},
       {"a bolt with four nuts",
        [](StormLevel& l) {
          BoltInfo& bolt = *BoltGame(l).currentBolt;
          // The four nuts are gathered before any is marked. Marking inside this loop would skip
          // nuts: with nut 0 placed, `LooseNut(l, 1)` would count from the old nut 1 and return
          // the old nut 2.
          for (int i = 0; i < 4; ++i) {
            NutInfo& nut = LooseNut(l, static_cast<std::size_t>(i));
            bolt.currentComingNut.push_back(&nut.transform());
          }
          // Now that all four are chosen, the flags can change without disturbing the numbering of
          // the loose nuts.
          for (const Ref<Transform>& t : bolt.currentComingNut)
            t->gameObject().GetComponent<NutInfo>()->isPlaced = true;
        },
        invariant::kCount},
       {"a nut at half its size",
        [](StormLevel& l) { LooseNut(l).transform().SetLocalScale(glm::vec3(0.4f)); },
        invariant::kScale}});
}

// Lets the solver find a winning list of taps, then replays it on the same level, checking after
// each tap and again while its effects play out.
TEST(BoltSortCheck, AWinningPlayPasses) {
  StormLevel level;
  ASSERT_TRUE(level.Open("bolt01"));
  // The solver reads the scene as it was loaded, before any frame has run. It names nuts by path,
  // and each path is looked up again just before its tap.
  const BoltSortSolution solution = SolveBoltSortLevel(level.world.scene());
  ASSERT_TRUE(solution.won) << solution.why;
  ASSERT_FALSE(level.Run(30));
  for (const BoltSortTap& tap : solution.taps) {
    GameObject* nut = level.Find(tap.path);
    ASSERT_TRUE(nut) << tap.path;
    const auto v = level.Tap(*nut);
    ASSERT_FALSE(v) << Shown(v);
    const auto after = level.Run(75);  // the nut lands; a full bolt clears and the queue moves
    ASSERT_FALSE(after) << Shown(after);
  }
  // With no bolt left in the queue, `currentBolt` is empty. This shows the replay really reached
  // the win and didn't merely pass the checks on the way.
  EXPECT_FALSE(BoltGame(level).currentBolt) << "the level is won";
}

// ---------------------------------------------------------------- hex blast

std::vector<HexaTile*> Cells(StormLevel& l) {
  // Only active cells are returned, so a cell that has blasted and been switched off drops out and
  // the numbering of the others may change between calls.
  return Active<HexaTile>(l.world.scene());
}
// Finds the stack that sits on the same object as the given component. The object must have one,
// as the result is dereferenced unchecked.
HexaTiles& StackOf(const Component& c) {
  return *c.gameObject().GetComponent<HexaTiles>();
}

// Moves pieces of the other cells onto the first cell, each onto its slot, until it holds 11.
HexaTile& FillToEleven(StormLevel& l) {
  // The cells are listed once, so the givers keep their numbers throughout the loop.
  const std::vector<HexaTile*> cells = Cells(l);
  HexaTiles& full = StackOf(*cells[0]);
  // Givers are emptied in turn, from their last piece. With 3 pieces on the first cell and givers
  // of 5 and 4, all 5 move and then 3 of the 4, which makes 11. If the board runs out of cells,
  // `at` throws.
  for (std::size_t c = 1; full.tiles.size() < 11; ++c) {
    HexaTiles& giver = StackOf(*cells.at(c));
    while (!giver.tiles.empty() && full.tiles.size() < 11) {
      GameObject& piece = *giver.tiles.back();
      // The piece leaves the giver's list before it joins the other, so it is never listed on two
      // stacks and the total stays the same.
      giver.tiles.pop_back();
      piece.transform().SetParent(&full.transform(), true);
      full.tiles.push_back(&piece);
      // The index is taken after the push, so it is the piece's own: the eleventh piece goes to
      // slot 10.
      piece.transform().SetPosition(SlotPosition(full, full.tiles.size() - 1));
    }
  }
  return *cells[0];
}

TEST(HexBlastCheck, CatchesEachBrokenInvariant) {
  ExpectCaught("hexblast01", 30,
               {{"two cells on one place",
                 [](StormLevel& l) {
                   // Both cells stay active and listed, so only their shared position is wrong.
                   Cells(l)[1]->transform().SetPosition(Cells(l)[0]->transform().Position());
                 },
                 invariant::kOnePlace},
                {"a cell off its spawn point",
                 [](StormLevel& l) {
                   Shift(Cells(l)[0]->gameObject(), {0.3f, 0, 0});
                 },
                 invariant::kOffPlace},
                {"a piece in two stacks",
                 [](StormLevel& l) {
                   // The piece stays on its first stack too. Nothing is moved, as the second
                   // listing alone must be enough.
                   StackOf(*Cells(l)[1]).tiles.push_back(StackOf(*Cells(l)[0]).tiles[0]);
                 },
                 invariant::kListedTwice},
                {"a piece on no stack",
                 [](StormLevel& l) { StackOf(*Cells(l)[0]).tiles.pop_back(); }, invariant::kCount},
                {"a piece made",
                 [](StormLevel& l) {
                   HexaTiles& stack = StackOf(*Cells(l)[0]);
                   // The copy is also listed on the stack, so it is no stray. The total has grown
                   // by one, which shows that `kCount` covers pieces gained as well as pieces
                   // lost.
                   GameObject* copy = l.world.Instantiate(*stack.tiles.back(), &stack.transform());
                   stack.tiles.push_back(copy);
                 },
                 invariant::kCount},
                {"a piece above its slot",
                 [](StormLevel& l) {
                   Shift(*StackOf(*Cells(l)[0]).tiles.back(), {0, 0.3f, 0});
                 },
                 invariant::kOffPlace},
                {"a cell missing from the list of all cells",
                 [](StormLevel& l) {
                   // The cell stays active in the scene and keeps its pieces. Only the manager's
                   // list and the scene disagree about which cells exist.
                   l.world.scene().FindObjectOfType<TapManager>()->RemoveTile(*Cells(l)[0]);
                 },
                 invariant::kCount},
                {"eleven pieces at rest on one cell", [](StormLevel& l) { FillToEleven(l); },
                 invariant::kFullStack},
                {"a piece at rest shrunk",
                 [](StormLevel& l) {
                   // No tween runs on this piece, so its size can't be explained as part of an
                   // animation.
                   StackOf(*Cells(l)[0]).tiles[0]->transform().SetLocalScale(glm::vec3(0.5f));
                 },
                 invariant::kScale}});
}

TEST(HexBlastCheck, OneTapAtATimePasses) {
  StormLevel level;
  ASSERT_TRUE(level.Open("hexblast01"));
  ASSERT_FALSE(level.Run(60));
  std::size_t moved = 0;
  for (int tap = 0; tap < 12; ++tap) {
    // A cell with a group, so the tap moves pieces; each transfer, blast and refill ends
    // before the next tap.
    HexaTile* receiver = nullptr;
    // There is no break, so the last cell with a group is the one used. The groups are read afresh
    // for each tap, because the previous transfer, blast and refill may have changed them.
    for (HexaTile* cell : Cells(level))
      if (!cell->neighboringObj.empty()) receiver = cell;
    // Running out of groups ends the play without failing. The count of moved pieces at the end
    // keeps the test from passing when no tap did anything.
    if (!receiver) break;
    const std::size_t before = StackOf(*receiver).tiles.size();
    const auto v = level.Tap(receiver->gameObject());
    ASSERT_FALSE(v) << Shown(v);
    // The growth is read straight after the tap, before the 240 frames in which a blast may empty
    // the cell. A cell going from 4 pieces to 5 during the tap adds 1.
    moved += StackOf(*receiver).tiles.size() - before;
    const auto after = level.Run(240);
    ASSERT_FALSE(after) << "tap " << tap << ": " << Shown(after);
  }
  EXPECT_GT(moved, 0u) << "some taps moved pieces";
}

// A cell's transfer checks it for a blast when it ends. Until then it may hold 11 pieces at
// rest: here the piece it had on its way was taken back by its giver (as another transfer
// takes a receiver's top), and its transfer goes on taking.
TEST(HexBlastCheck, ACellWhoseTransferStillRunsMayHoldElevenAtRest) {
  StormLevel level;
  ASSERT_TRUE(level.Open("hexblast01"));
  ASSERT_FALSE(level.Run(30));
  // No look is taken between here and `StartBlast`, since eleven pieces at rest on a cell without
  // a running transfer are a `kFullStack` violation of their own.
  HexaTile& full = FillToEleven(level);
  HexaTiles& stack = StackOf(full);
  HexaTile* giver = nullptr;
  // The giver needs at least two pieces: one is taken at once and handed back, and the transfer
  // must still find pieces to take afterwards.
  for (HexaTile* cell : Cells(level))
    if (cell != &full && StackOf(*cell).tiles.size() >= 2) giver = cell;
  ASSERT_NE(giver, nullptr);
  HexaTiles& given = StackOf(*giver);
  const std::string kind = stack.tiles.back()->GetComponent<Tiles>()->tileName;
  // Gives the giver's last two pieces the kind of the full cell's top piece, so that they match
  // it. With 5 pieces these are indexes 3 and 4. The start index relies on the giver holding two
  // or more, as the subtraction is unsigned.
  for (std::size_t k = given.tiles.size() - 2; k < given.tiles.size(); ++k)
    given.tiles[k]->GetComponent<Tiles>()->tileName = kind;
  // Replaces the whole group, so the transfer has this one giver and no other cell can add pieces.
  full.neighboringObj = {&giver->gameObject()};
  full.StartBlast();
  // The first piece is listed on the receiver as soon as the transfer starts, while it is still on
  // its way: 11 and 1 make 12.
  ASSERT_EQ(stack.tiles.size(), 12u);
  // The giver takes its piece back, onto its slot.
  GameObject& piece = *stack.tiles.back();
  stack.tiles.pop_back();
  // The flight has to be stopped before the piece is put back, or its tween would go on moving it
  // away from the slot set below.
  level.world.tweens().Kill(piece.transform());
  piece.transform().SetParent(&giver->transform(), true);
  given.tiles.push_back(&piece);
  piece.transform().SetPosition(SlotPosition(given, given.tiles.size() - 1));
  // The piece is also set to no rotation, so nothing of an interrupted flight is left in how it
  // lies on its slot.
  piece.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // The cell now lists 11 pieces at rest with its transfer still running, which is the one state
  // this test is about.
  const auto v = level.Look();
  ASSERT_FALSE(v) << Shown(v);
  // The transfer takes both pieces and ends; the cell blasts.
  const auto after = level.Run(240);
  ASSERT_FALSE(after) << Shown(after);
  // A cell that blasts is switched off. That it did shows the eleven pieces were let pass only for
  // a while, and the check at the end of the transfer still came.
  EXPECT_FALSE(full.gameObject().activeInHierarchy());
}

// ---------------------------------------------------------------- hex stack

std::vector<HexaTiles*> Stacks(StormLevel& l) {
  // Takes the stacks from the board's own list and in its order, not by searching the scene. An
  // object listed twice there appears twice here.
  std::vector<HexaTiles*> out;
  for (const Ref<GameObject>& s : l.world.scene().FindObjectOfType<GridGenerator>()->allTiles)
    out.push_back(s->GetComponent<HexaTiles>());
  return out;
}

TEST(HexStackCheck, CatchesEachBrokenInvariant) {
  ExpectCaught("hexstack01", 45,
               {{"two stacks on one place",
                 [](StormLevel& l) {
                   // Both stacks stay on the board's list with their own pieces, so the shared
                   // place is the only thing wrong.
                   Stacks(l)[1]->transform().SetPosition(Stacks(l)[0]->transform().Position());
                 },
                 invariant::kOnePlace},
                {"a stack off the board's places",
                 [](StormLevel& l) {
                   Shift(Stacks(l)[0]->gameObject(), {0.3f, 0, 0});
                 },
                 invariant::kOffPlace},
                {"a piece in two stacks out of a merge",
                 [](StormLevel& l) { Stacks(l)[1]->tiles.push_back(Stacks(l)[0]->tiles[0]); },
                 invariant::kListedTwice},
                {"a stack twice on the board's list",
                 [](StormLevel& l) {
                   auto& all = l.world.scene().FindObjectOfType<GridGenerator>()->allTiles;
                   // The entry is repeated without making a new object, so the board lists one
                   // stack more than it really has.
                   all.push_back(all[0]);
                 },
                 invariant::kListedTwice},
                {"a piece on no stack", [](StormLevel& l) { Stacks(l)[0]->tiles.pop_back(); },
                 invariant::kCount},
                {"a piece above its slot",
                 [](StormLevel& l) {
                   // The top piece is raised while it stays listed and at rest, so it no longer
                   // fits the slot of its index.
                   Shift(*Stacks(l)[0]->tiles.back(), {0, 0.3f, 0});
                 },
                 invariant::kOffPlace},
                {"eleven pieces at rest on one stack",
                 [](StormLevel& l) {
                   const std::vector<HexaTiles*> stacks = Stacks(l);
                   HexaTiles& full = *stacks[0];
                   // Fills the first stack in the same way as the hex blast helper, taking from
                   // one stack after another until 11 are listed. Here the slot is worked out from
                   // the stack's slot list and its position.
                   for (std::size_t s = 1; full.tiles.size() < 11; ++s) {
                     HexaTiles& giver = *stacks.at(s);
                     while (!giver.tiles.empty() && full.tiles.size() < 11) {
                       GameObject& piece = *giver.tiles.back();
                       giver.tiles.pop_back();
                       piece.transform().SetParent(&full.transform(), true);
                       full.tiles.push_back(&piece);
                       piece.transform().SetPosition(SlotPosition(
                           full.stackPos, full.tiles.size() - 1, full.transform().Position()));
                     }
                   }
                 },
                 invariant::kFullStack},
                {"a stack left small after its grow-in",
                 [](StormLevel& l) { Stacks(l)[0]->transform().SetLocalScale(glm::vec3(0.93f)); },
                 invariant::kScale},
                {"a stack back to full size after it was shrunk away",
                 [](StormLevel& l) {
                   // Full size is the normal scale of a stack, so the last state looks right by
                   // itself. It is wrong only because the shrink to nothing came before it, which
                   // the check has to remember.
                   Transform& stack = Stacks(l)[0]->transform();
                   l.world.tweens().Scale(stack, glm::vec3(0.0f), 0.2f);
                   // These frames let the check watch the shrink. A failed ASSERT inside the
                   // lambda leaves only the lambda, and `ExpectCaught` would still go on to its
                   // look.
                   ASSERT_FALSE(l.Run(20));
                   stack.SetLocalScale(glm::vec3(1.0f));
                 },
                 invariant::kScale}});
}

// When a level is won its stacks shrink to nothing, and every piece with them, those being
// collected too: they stand where their stack does, out of sight, but still somewhere.
TEST(HexStackCheck, AStackShrunkAwayHoldsItsPiecesWhereItStands) {
  StormLevel level;
  ASSERT_TRUE(level.Open("hexstack01"));
  ASSERT_FALSE(level.Run(45));
  HexaTiles& stack = *Stacks(level)[0];
  GameManagerHexStack& manager = *level.world.scene().FindObjectOfType<GameManagerHexStack>();
  Transform& collected = stack.tiles.back()->transform();
  // The piece is now on its stack's list and on the manager's, as during a merge. The look below
  // must accept this, unlike a piece listed on two board stacks.
  manager.tiles.push_back(&collected.gameObject());
  collected.SetPosition(manager.stackPos[0]->Position());
  ASSERT_FALSE(level.Look());
  level.world.tweens().Scale(stack.transform(), glm::vec3(0.0f), 0.2f);
  const auto v = level.Run(30);
  ASSERT_FALSE(v) << Shown(v);
  // Comparisons with NaN are false, so a plain test for a distance above a limit would let this
  // piece through. The check must catch a missing position even on a stack that has shrunk away.
  collected.SetLocalPosition(glm::vec3(std::numeric_limits<float>::quiet_NaN()));
  const auto found = level.Look();
  ASSERT_TRUE(found) << "a piece with no position is not caught";
  EXPECT_EQ(found->invariant, invariant::kOffPlace) << Shown(found);
}

TEST(HexStackCheck, LinesDrawnSlowlyPass) {
  StormLevel level;
  ASSERT_TRUE(level.Open("hexstack01"));
  ASSERT_FALSE(level.Run(45));  // the board grows in
  // The manager's own `maxConnectionDistance` decides which stacks count as neighbours, so the
  // pairs picked below follow the level's setting.
  const MatchingManager& matching = *level.world.scene().FindObjectOfType<MatchingManager>();
  int merges = 0;
  for (int round = 0; round < 6; ++round) {
    // Two neighbouring stacks of one colour.
    HexaTiles* from = nullptr;
    HexaTiles* to = nullptr;
    for (HexaTiles* a : Stacks(level))
      for (HexaTiles* b : Stacks(level)) {
        // The colours are filled by the two calls in the condition. Its order matters:
        // `ColorsMatch` is reached only when both calls have succeeded.
        Color ca, cb;
        // Once a pair is found, `from` is set and the remaining pairs are skipped, so the first
        // match in board order is kept. A distance equal to the limit doesn't count as near
        // enough.
        if (from || a == b || !TryGetObjectColor(a->gameObject(), ca) ||
            !TryGetObjectColor(b->gameObject(), cb) || !ColorsMatch(ca, cb) ||
            glm::distance(a->transform().Position(), b->transform().Position()) >=
                matching.maxConnectionDistance)
          continue;
        from = a;
        to = b;
      }
    // A board with no matching neighbours ends the play early. The count after the loop demands at
    // least three drawn lines, so an early end can't pass unnoticed.
    if (!from) break;
    auto v = level.Press(from->gameObject());
    ASSERT_FALSE(v) << Shown(v);
    ASSERT_FALSE(v = level.Run(30)) << Shown(v);  // the touch punch ends
    // The pointer is still down here: the line is drawn by moving from the first stack to the
    // second, and the merge starts only on release.
    ASSERT_FALSE(v = level.MoveTo(to->gameObject())) << Shown(v);
    ASSERT_FALSE(v = level.Run(30)) << Shown(v);
    ASSERT_FALSE(v = level.Release()) << Shown(v);
    // The merge gets time to finish, because the next round reads the stacks and their colours
    // anew and needs a board at rest.
    ASSERT_FALSE(v = level.Run(360)) << "round " << round << ": " << Shown(v);
    ++merges;
  }
  EXPECT_GE(merges, 3);
}

// ---------------------------------------------------------------- tile stack

StackManager& TileStacks(StormLevel& l) {
  return *l.world.scene().FindObjectOfType<StackManager>();
}
// The number is the one in the object's name, not an index into a list. The path must exist, since
// both lookups are dereferenced unchecked.
Tiles& Tile(StormLevel& l, int n) {
  return *l.Find("Tiles/Tile " + std::to_string(n))->GetComponent<Tiles>();
}
// Lists the tile on stack position p, on the slot of its new index.
void Place(StormLevel& l, Tiles& tile, std::size_t p) {
  // Does by hand what a finished move leaves behind: the listing, the occupied flag and the
  // position. It takes the tile off no other stack, which the double listing cases rely on, and
  // the stack must still have a free slot.
  StackManager::StackPositions& position = TileStacks(l).stackPositions[p];
  position.tiles.push_back(&tile);
  position.isOccupied = true;
  // The push came first, so the size less one is the tile's own index: the second tile of a stack
  // goes to slot 1.
  tile.transform().SetPosition(position.stackPos[position.tiles.size() - 1]->Position());
}

TEST(TileStackCheck, CatchesEachBrokenInvariant) {
  ExpectCaught(
      "tilestack01", 5,
      {{"a loose tile moved",
        [](StormLevel& l) {
          Shift(Tile(l, 1).gameObject(), {0.4f, 0, 0});
        },
        invariant::kOffPlace},
       {"a placed tile between its place and its slot",
        [](StormLevel& l) {
          Tiles& tile = Tile(l, 1);
          const glm::vec3 from = tile.transform().Position();
          Place(l, tile, 0);
          // `Place` has set the tile on its slot, and this moves it back to the midpoint. It is
          // then at neither end, with no tween to account for it.
          tile.transform().SetPosition((from + tile.transform().Position()) * 0.5f);
        },
        invariant::kOffPlace},
       {"a tile gone", [](StormLevel& l) { l.world.DestroyImmediate(&Tile(l, 2).gameObject()); },
        invariant::kCount},
       {"a tile listed on the stack it stands on and on the one it left",
        [](StormLevel& l) {
          // The tile stands correctly on stack 1. The entry added to stack 0 is left over, like
          // one that wasn't removed when the tile moved on.
          Place(l, Tile(l, 1), 1);
          TileStacks(l).stackPositions[0].tiles.push_back(&Tile(l, 1));
          TileStacks(l).stackPositions[0].isOccupied = true;
        },
        invariant::kListedTwice},
       {"a tile listed twice on its stack",
        [](StormLevel& l) {
          Place(l, Tile(l, 1), 0);
          TileStacks(l).stackPositions[0].tiles.push_back(&Tile(l, 1));
        },
        invariant::kListedTwice},
       {"more tiles listed than slots",
        [](StormLevel& l) {
          // Four entries of one tile are a double listing as well, yet `kCount` is expected, so
          // the check has to compare the list with the number of slots before it looks for
          // duplicates.
          for (int i = 0; i < 4; ++i) TileStacks(l).stackPositions[0].tiles.push_back(&Tile(l, 1));
        },
        invariant::kCount},
       {"two tiles on one slot",
        [](StormLevel& l) {
          // The second stack borrows the slots of the first, so each tile stands exactly on the
          // first slot of its own stack. Neither is off its place, and only the overlap remains to
          // be found.
          TileStacks(l).stackPositions[1].stackPos = TileStacks(l).stackPositions[0].stackPos;
          Place(l, Tile(l, 1), 0);
          Place(l, Tile(l, 6), 1);
        },
        invariant::kOnePlace},
       {"a tile on a stack shrunk to nothing",
        [](StormLevel& l) {
          Place(l, Tile(l, 1), 0);
          // The tile is still listed, so a scale of zero can't be taken for a tile that was
          // cleared.
          Tile(l, 1).transform().SetLocalScale(glm::vec3(0.0f));
        },
        invariant::kScale},
       {"a tile cleared off its stack back at full size once its shrink began",
        [](StormLevel& l) {
          Transform& tile = Tile(l, 1).transform();
          Place(l, Tile(l, 1), 0);
          // The looks before the break matter: the first sees the tile on its stack, the second
          // sees it off the list and shrinking. Only with that history is the full size left after
          // the kill a fault.
          ASSERT_FALSE(l.Look());
          TileStacks(l).stackPositions[0].tiles.clear();
          l.world.tweens().Scale(tile, glm::vec3(0.0f), 0.1f);
          ASSERT_FALSE(l.Look()) << "shrinking";
          l.world.tweens().Kill(tile);  // as a punch that started before ends where it began
        },
        invariant::kScale}});
}

TEST(TileStackCheck, OneTapAtATimePasses) {
  StormLevel level;
  ASSERT_TRUE(level.Open("tilestack01"));
  ASSERT_FALSE(level.Run(5));
  // Every tile once, then the top tile of a stack picked again (it leaves it and is placed
  // anew) and a tile under it tapped (it stays), then the stacks cleared, then a cleared
  // tile tapped.
  for (int n : {1, 6, 8, 2, 4, 9, 3, 5, 7, 8, 1}) {
    auto v = level.Tap(Tile(level, n).gameObject());
    ASSERT_FALSE(v) << Shown(v);
    ASSERT_FALSE(v = level.Run(50)) << "tile " << n << ": " << Shown(v);
  }
  GameObject* clear = level.Find("GameCanvas/ClearButton");
  ASSERT_TRUE(clear);
  // Press and release are both queued at the button's centre before the next frames run, so the
  // clear goes through the input and the canvas like a player's click.
  level.world.input().QueuePointerDown(clear->GetComponent<RectTransform>()->ScreenRect().Center());
  level.world.input().QueuePointerUp(clear->GetComponent<RectTransform>()->ScreenRect().Center());
  auto v = level.Run(120);
  ASSERT_FALSE(v) << Shown(v);
  // The scale is compared with a small limit rather than with zero, as a tween may end a rounding
  // error away from it.
  EXPECT_LT(Tile(level, 1).transform().LocalScale().x, 1e-4f) << "cleared";
  ASSERT_FALSE(v = level.Tap(Tile(level, 5).gameObject())) << Shown(v);
  ASSERT_FALSE(v = level.Run(60)) << Shown(v);
}

// A clear goes through the stacks one after another. A tile placed on a later stack in the
// frame in which the clear reaches it, making it a stack of three, is cleared with it at once:
// it shrinks where its jump began, listed in no frame the check sees.
TEST(TileStackCheck, TilePlacedAsTheClearReachesItsStackIsClearedWithIt) {
  // Three red tiles on the first stack and blue ones on the second; the clear starts, and a
  // green tile takes the first stack as soon as it is free.
  const auto play = [](StormLevel& l, std::initializer_list<int> tiles) {
    // Stops at the first violation and hands it to the caller. The 50 frames after each tap let
    // the tile land before the next one is tapped.
    for (int n : tiles)
      if (auto v = l.Tap(Tile(l, n).gameObject()); v || (v = l.Run(50))) return v;
    // Starts the clear directly instead of through the button, so the frames counted from here
    // hold no click.
    l.world.scene().FindObjectOfType<InputManager>()->DestroyStack();
    if (auto v = l.Run(5)) return v;
    return l.Tap(Tile(l, 3).gameObject());
  };
  // The frame in which the clear reaches the second stack: where it takes a stack of three.
  int reached = 6;
  {
    // A trial level finds the frame number, so no timing of the clear is written into the test.
    // Its count starts at 6: the five frames run in `play` and the one of its last tap.
    StormLevel dry;
    ASSERT_TRUE(dry.Open("tilestack01"));
    auto v = play(dry, {1, 6, 8, 2, 4, 9});
    ASSERT_FALSE(v) << Shown(v);
    // The second stack holds three tiles here, so its list becomes empty when the clear reaches
    // it. The limit of 120 ends the loop if that never happens, and the ASSERT below tells the two
    // outcomes apart.
    for (; !TileStacks(dry).stackPositions[1].tiles.empty() && reached < 120; ++reached)
      ASSERT_FALSE(v = dry.Run(1)) << Shown(v);
    ASSERT_LT(reached, 120);
  }
  StormLevel level;
  ASSERT_TRUE(level.Open("tilestack01"));
  auto v = play(level, {1, 6, 8, 2, 4});
  ASSERT_FALSE(v) << Shown(v);
  // Stops one frame short of the clear. `play` has used 6 frames and the next tap uses one more,
  // so with `reached` at 20 this runs 13, and 6 + 13 + 1 = 20.
  ASSERT_FALSE(v = level.Run(reached - 7)) << Shown(v);
  // Shows the clear hasn't taken this stack yet: both blue tiles are still listed, and the tap
  // below brings the third.
  ASSERT_EQ(TileStacks(level).stackPositions[1].tiles.size(), 2u);
  ASSERT_FALSE(v = level.Tap(Tile(level, 9).gameObject())) << Shown(v);
  ASSERT_TRUE(TileStacks(level).stackPositions[1].tiles.empty()) << "cleared in that frame";
  ASSERT_FALSE(v = level.Run(60)) << Shown(v);
  // Tile 9 was never seen on the stack's list by a look, but it must have shrunk with the other
  // two.
  EXPECT_LT(Tile(level, 9).transform().LocalScale().x, 1e-4f) << "cleared";
}

// ---------------------------------------------------------------- shelf sort

Shelfs& Shelf(StormLevel& l, int n) {
  // Shelves are found by the number in their name. The shelf must exist, as the result is
  // dereferenced unchecked.
  return *l.Find("Shelves/Shelf " + std::to_string(n))->GetComponent<Shelfs>();
}

TEST(ShelfSortCheck, CatchesEachBrokenInvariant) {
  ExpectCaught(
      "shelfsort01", 5,
      {{"a piece on two shelves",
        [](StormLevel& l) { Shelf(l, 4).origamis.push_back(Shelf(l, 1).origamis[0]); },
        invariant::kListedTwice},
       {"a piece on no shelf", [](StormLevel& l) { Shelf(l, 1).origamis.pop_back(); },
        invariant::kCount},
       {"a piece half lifted",
        [](StormLevel& l) {
          // The piece is moved along z only, so it still lines up with its slot on the shelf but
          // is neither resting nor fully lifted.
          Shift(Shelf(l, 1).origamis[0]->gameObject(), {0, 0, -0.5f});
        },
        invariant::kOffPlace},
       {"a piece between two slots",
        [](StormLevel& l) {
          Shift(Shelf(l, 1).origamis[0]->gameObject(), {0.5f, 0, 0});
        },
        invariant::kOffPlace},
       {"a piece inside another",
        [](StormLevel& l) {
          // The piece lands exactly where another one rests, which is a valid place on the shelf.
          // The sharing must be reported, not a piece off its place.
          Shelf(l, 1).origamis[2]->transform().SetPosition(
              Shelf(l, 1).origamis[0]->transform().Position());
        },
        invariant::kOnePlace},
       {"a piece at rest shrunk",
        [](StormLevel& l) { Shelf(l, 2).origamis[1]->transform().SetLocalScale(glm::vec3(0.1f)); },
        invariant::kScale}});
}

TEST(ShelfSortCheck, OneTapAtATimePasses) {
  StormLevel level;
  ASSERT_TRUE(level.Open("shelfsort01"));
  ASSERT_FALSE(level.Run(5));
  // Found before the play, as it is one of the targets: a tap on it is meant to put a lifted piece
  // back.
  GameObject* ground = level.Find("Background");
  ASSERT_TRUE(ground);
  // Cranes onto the empty shelf, a boat onto the boats, a lift put back on the background,
  // a lift put back by its own shelf.
  for (GameObject* tap :
       {level.Find("Shelves/Shelf 1"), level.Find("Shelves/Shelf 4"), level.Find("Shelves/Shelf 1"),
        level.Find("Shelves/Shelf 2"), level.Find("Shelves/Shelf 1"), level.Find("Shelves/Shelf 4"),
        level.Find("Shelves/Shelf 3"), ground, level.Find("Shelves/Shelf 3"),
        level.Find("Shelves/Shelf 3")}) {
    // The ten taps work in pairs, one to lift and one to put down: shelf 1 to 4, 1 to 2, 1 to 4,
    // then shelf 3 to the background and shelf 3 to itself. The checks therefore also see the
    // state in which a piece is held up.
    auto v = level.Tap(*tap);
    ASSERT_FALSE(v) << Shown(v);
    ASSERT_FALSE(v = level.Run(30)) << tap->name << ": " << Shown(v);
  }
  // Shelf 4 started empty, so its two pieces came with the first and third pairs. Shelf 2 gained
  // from the second pair, and the last two pairs change no shelf's count.
  EXPECT_EQ(Shelf(level, 4).origamis.size(), 2u);
  EXPECT_EQ(Shelf(level, 2).origamis.size(), 4u);
}

// ---------------------------------------------------------------- colour tray

SelectObjects& Tray(StormLevel& l) {
  return *l.world.scene().FindObjectOfType<SelectObjects>();
}
// Balls are numbered from 1 in their names. The number has nothing to do with their place in the
// tray.
GameObject& Ball(StormLevel& l, int n) {
  return *l.Find("Items/Ball " + std::to_string(n));
}

// Returns the first pair of balls with exactly equal colours, lowest numbers first. With balls 1,
// 7 and 10 red, that is balls 1 and 7.
std::pair<GameObject*, GameObject*> SameColour(StormLevel& l) {
  for (int i = 1; i <= 12; ++i)
    for (int j = i + 1; j <= 12; ++j) {
      Color a, b;
      if (TryGetObjectColor(Ball(l, i), a) && TryGetObjectColor(Ball(l, j), b) && a == b)
        return {&Ball(l, i), &Ball(l, j)};
    }
  // Marks the test as failed but still returns two real balls, so the caller's dereferences stay
  // valid.
  ADD_FAILURE() << "no two objects of one colour";
  return {&Ball(l, 1), &Ball(l, 2)};
}

TEST(ColourTrayCheck, CatchesEachBrokenInvariant) {
  ExpectCaught(
      "colourtray01", 5,
      {{"a loose object moved",
        [](StormLevel& l) {
          Shift(Ball(l, 1), {0.2f, 0, 0});
        },
        invariant::kOffPlace},
       {"an object of the tray off its slot, its colour not three",
        [](StormLevel& l) {
          // One listed ball is no line-up of three, so it has to stand on the slot of its index.
          // It is put 0.3 beside slot 0.
          Tray(l).currentObj.push_back(&Ball(l, 1));
          Ball(l, 1).transform().SetPosition(Tray(l).ObjPos[0]->Position() + glm::vec3(0.3f, 0, 0));
        },
        invariant::kOffPlace},
       {"three of a colour off their slots and off a row",
        [](StormLevel& l) {
          // Two objects of one colour, the first listed twice: three of that colour.
          auto [a, b] = SameColour(l);
          // The tray has three entries of one colour but only two objects. That colour may leave
          // its slots to line up, so the gap of 0.7 set below is what makes the state wrong.
          Tray(l).currentObj = {a, a, b};
          a->transform().SetPosition(glm::vec3(0.0f));
          b->transform().SetPosition(glm::vec3(0.7f, 0.0f, 0.0f));  // not a step of 1.5
        },
        invariant::kOffPlace},
       {"eight in the tray",
        [](StormLevel& l) {
          // All eight entries are the same ball, and it never moved to a slot. Still `kCount` is
          // expected, so the check must notice the overfull tray before it looks at places.
          for (int i = 0; i < 8; ++i) Tray(l).currentObj.push_back(&Ball(l, 1));
        },
        invariant::kCount},
       {"an object gone", [](StormLevel& l) { l.world.DestroyImmediate(&Ball(l, 3)); },
        invariant::kCount},
       {"an object at rest shrunk",
        [](StormLevel& l) { Ball(l, 4).transform().SetLocalScale(glm::vec3(0.2f)); },
        invariant::kScale},
       {"an object put away still in the tray",
        [](StormLevel& l) {
          // The ball is listed first and then switched off, so the tray holds an object that is
          // out of play.
          Tray(l).currentObj.push_back(&Ball(l, 1));
          Ball(l, 1).SetActive(false);
        },
        invariant::kCount},
       {"three of a colour at rest in the tray, not gone",
        [](StormLevel& l) {
          // Balls 1, 7 and 10 are red.
          for (int n : {1, 7, 10}) {
            Tray(l).currentObj.push_back(&Ball(l, n));
            // The index is read after the push, so the balls take slots 0, 1 and 2. Each is in its
            // right place, which leaves only the fact that the three are still there.
            Ball(l, n).transform().SetPosition(
                Tray(l).ObjPos[Tray(l).currentObj.size() - 1]->Position());
          }
        },
        invariant::kFullStack}});
}

TEST(ColourTrayCheck, OneTapAtATimePasses) {
  StormLevel level;
  ASSERT_TRUE(level.Open("colourtray01"));
  ASSERT_FALSE(level.Run(5));
  // Balls 1 7 10 red, 2 5 12 blue, 3 8 9 green, 4 6 11 yellow. Each three leaves the tray
  // once its line-up has ended and the others close up; a blue tapped again is listed twice
  // and leaves with its colour's three. Every ball matched, the level is won.
  std::vector<int> trays;
  // The size is noted 40 frames after each tap, when a completed three has left and the rest have
  // closed up.
  for (int n : {2, 1, 7, 5, 10, 3, 8, 5, 9, 12, 4, 6, 11}) {
    auto v = level.Tap(Ball(level, n));
    ASSERT_FALSE(v) << Shown(v);
    ASSERT_FALSE(v = level.Run(40)) << "ball " << n << ": " << Shown(v);
    trays.push_back(static_cast<int>(Tray(level).currentObj.size()));
  }
  // Balls 2, 1, 7, 5 fill the tray to 4, and 10 completes red: 5 - 3 = 2. Then 3 and 8 give 4, and
  // the second tap on 5 gives 5: three blue entries but only two blue balls, so none leave. Ball 9
  // completes green, 6 - 3 = 3, and 12 takes all four blue entries away, leaving 0. The yellow
  // balls go 1, 2, 0.
  EXPECT_EQ(trays, (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5, 3, 0, 1, 2, 0}));
  const ColourTrayGoal* goal = level.world.scene().FindObjectOfType<ColourTrayGoal>();
  ASSERT_TRUE(goal);
  EXPECT_TRUE(goal->won);
}

TEST(ColourTrayCheck, AFullTrayWithNoThreeIsLeftAsItIs) {
  StormLevel level;
  ASSERT_TRUE(level.Open("colourtray01"));
  ASSERT_FALSE(level.Run(5));
  // Seven balls of four colours, no three of one: the level is lost, and an eighth stays.
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8}) {
    // Red, blue and yellow come up twice and green once in the first seven taps, so the tray fills
    // with no three. The tap on ball 8 must change nothing and must not trip the limit on entries.
    auto v = level.Tap(Ball(level, n));
    ASSERT_FALSE(v) << Shown(v);
    ASSERT_FALSE(v = level.Run(20)) << "ball " << n << ": " << Shown(v);
  }
  // The tray still holds seven after eight taps, so the last ball was not taken.
  EXPECT_EQ(Tray(level).currentObj.size(), 7u);
  const ColourTrayGoal* goal = level.world.scene().FindObjectOfType<ColourTrayGoal>();
  ASSERT_TRUE(goal);
  EXPECT_TRUE(goal->lost);
}

// ---------------------------------------------------------------- the registry

TEST(GameChecks, EveryShippedLevelHasTheCheckOfItsGame) {
  // This test builds its own World instead of a `StormLevel`, so it registers the components and
  // the checks itself before it loads a scene.
  RegisterGameComponents();
  RegisterGameChecks();
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  // Without this, a content folder with no scenes would skip the loop and pass.
  ASSERT_GT(source.SceneCount(), 0);
  for (int i = 0; i < source.SceneCount(); ++i) {
    ASSERT_TRUE(world.LoadSceneNow(i));
    const GameCheck* game = GameCheckFor(world.scene());
    ASSERT_TRUE(game) << world.scene().name();
    // Scenes are named after their game: "hexblast02", "bolt01" for bolt sort.
    std::string expected = world.scene().name();
    // Strips the level number from the end, so "hexblast02" becomes "hexblast". "bolt01" becomes
    // "bolt" and is then mapped to "boltsort". The test for an empty string comes first, because
    // `back` may not be called on one.
    while (!expected.empty() && std::isdigit(static_cast<unsigned char>(expected.back())))
      expected.pop_back();
    if (expected == "bolt") expected = "boltsort";
    EXPECT_EQ(game->game, expected);
  }
}

TEST(GameChecks, AGameAddsItsCheckByName) {
  RegisterGameChecks();
  // Counted after the games' checks are registered, so the difference below comes from the probe
  // entries alone.
  const std::size_t before = GameChecks().size();
  int made = 0;
  // The two entries share a name and a scene test and differ only in what they add to `made`, 1 or
  // 10, so the total tells which one was started.
  AddGameCheck({"probe", [](const Scene& s) { return s.name() == "probe-scene"; },
                [&made]() -> std::unique_ptr<LevelCheck> {
                  ++made;
                  return nullptr;
                }});
  AddGameCheck({"probe", [](const Scene& s) { return s.name() == "probe-scene"; },
                [&made]() -> std::unique_ptr<LevelCheck> {
                  made += 10;
                  return nullptr;
                }});
  EXPECT_EQ(GameChecks().size(), before + 1) << "the second replaces the first";
  World world;
  // The scene needs nothing but its name, as that is all the probe's test looks at.
  Scene probe(world, "probe-scene", 0);
  const GameCheck* found = GameCheckFor(probe);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->game, "probe");
  found->start();
  // 10 means the second entry alone ran. 1 would mean the first was kept, and 11 that both were
  // started.
  EXPECT_EQ(made, 10);
}

}  // namespace
}  // namespace pieces::storm
