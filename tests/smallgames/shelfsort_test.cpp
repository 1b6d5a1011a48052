// The shelf sort game: lifting the leading run, transfers of at most four, put-backs.
#include <algorithm>
#include <string>
#include <vector>

#include "game/shelfsort/shelf_sort.h"
#include "small_games_support.h"

namespace pieces::smallgames {
namespace {

// Drives SelectManager with taps on shelves and checks which pieces rise, change shelves or go
// back down. Each test builds its shelves with AddShelf, taps them and steps the world. A transfer
// changes the shelves' lists at the tap, while the pieces travel over later frames, so resulting
// heights and places are read only after StepFor. Where a test follows particular pieces, it
// copies their pointers before the taps, because the lists they come from change. AddShelf also
// records each shelf in shelves, which the check for lost or doubly listed pieces walks.
class ShelfSortTest : public LevelTest {
 protected:
  ShelfSortTest() {
    manager = Make("SelectManager", {0.0f, 0.0f, 0.0f})->AddComponent<SelectManager>();
    GameObject* ground = Make("Ground", {0.0f, -9.0f, 5.0f}, nullptr, "Ground");
    // The box spans y -11 to -7 at Z 5, below the lowest shelf used here (y -6, reaching down to
    // -6.6), so no shelf covers it.
    AddBox(ground, {10.0f, 4.0f, 1.0f});
  }

  // A shelf at height y with slots places; pieces of the given kinds stand on its first
  // slots, at world Z 0. The shelf's collider lies just behind its pieces.
  Shelfs* AddShelf(float y, const std::vector<std::string>& kinds, int slots = 4) {
    // The index is taken before the shelf is recorded, so names count from 0: the second piece of
    // kind A on the first shelf is "A 0.1".
    const int index = static_cast<int>(shelves.size());
    GameObject* object =
        Make("Shelf " + std::to_string(index), {0.0f, y, 0.0f}, nullptr, "Selectable");
    // Only the shelf gets a collider; its pieces have none, so a tap over a piece lands on the
    // shelf's box. The box spans Z 0.3 to 0.7.
    AddBox(object, {5.0f, 1.2f, 0.4f}, {0.0f, 0.0f, 0.5f});
    auto* shelf = object->AddComponent<Shelfs>();
    // Places are 1 apart starting at x -1.5, so four of them stand at -1.5, -0.5, 0.5 and 1.5,
    // within the 5 wide box.
    for (int k = 0; k < slots; ++k)
      shelf->stackPos.push_back(&Make("Slot", {-1.5f + k, y, 0.0f}, object)->transform());
    shelf->stackParent = &Make("Pieces", {0.0f, y, 0.0f}, object)->transform();
    // Each piece reads stackPos[k] unchecked, so kinds must not be longer than slots.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      GameObject* piece = Make(kinds[k] + " " + std::to_string(index) + "." + std::to_string(k),
                               shelf->stackPos[k]->Position(), &shelf->stackParent->gameObject());
      auto* origami = piece->AddComponent<Origami>();
      origami->objName = kinds[k];
      shelf->origamis.push_back(origami);
    }
    shelves.push_back(shelf);
    return shelf;
  }
  void TapShelf(const Shelfs* shelf) { Tap(shelf->gameObject()); }
  // The camera is orthographic and looks along +Z, so the point at Z 0 has the same screen
  // position as the ground at Z 5.
  void TapGround() { TapAt(ScreenOf({0.0f, -9.0f, 0.0f})); }
  // At y 11 the tap passes well above the highest shelf, whose box ends at 6.6.
  void TapNothing() { TapAt(ScreenOf({0.0f, 11.0f, 0.0f})); }
  // Returns a snapshot in list order; it keeps its content when the shelf or the selection changes
  // afterwards.
  static std::vector<Origami*> Pieces(const std::vector<Ref<Origami>>& list) {
    std::vector<Origami*> out;
    for (const Ref<Origami>& r : list) out.push_back(r.Get());
    return out;
  }
  static float Z(const Origami* piece) { return piece->transform().Position().z; }
  // Every piece is listed by exactly one shelf.
  void ExpectEachPieceOnOneShelf(const std::vector<Origami*>& all) {
    // Hits are summed over all shelves, so 0 means a lost piece and 2 a piece listed twice, even
    // if both entries are in the same list.
    for (const Origami* piece : all) {
      int lists = 0;
      for (const Shelfs* shelf : shelves)
        for (const Ref<Origami>& r : shelf->origamis) lists += r.Get() == piece ? 1 : 0;
      EXPECT_EQ(lists, 1) << piece->gameObject().name;
    }
  }

  // Every piece of the shelf stands on one of its places, each on its own.
  void ExpectOnePiecePerPlace(const Shelfs& shelf) {
    std::vector<int> standing(shelf.stackPos.size(), 0);
    for (const Ref<Origami>& piece : shelf.origamis) {
      const glm::vec3 at = piece->transform().Position();
      bool onAPlace = false;
      // Places are 1 apart and the tolerance is 1e-4, so a piece at rest matches one place at
      // most. A lifted or travelling piece matches none and fails, so the tweens must have ended
      // before this is called.
      for (std::size_t k = 0; k < shelf.stackPos.size(); ++k)
        if (glm::distance(at, shelf.stackPos[k]->Position()) < 1e-4f) {
          ++standing[k];
          onAPlace = true;
        }
      EXPECT_TRUE(onAPlace) << piece->gameObject().name << " stands on no place of "
                            << shelf.gameObject().name;
    }
    // At most one rather than exactly one, because a shelf may have free places.
    for (std::size_t k = 0; k < standing.size(); ++k)
      EXPECT_LE(standing[k], 1) << "place " << k << " of " << shelf.gameObject().name;
  }

  SelectManager* manager = nullptr;
  std::vector<Shelfs*> shelves;
};

TEST_F(ShelfSortTest, TheLeadingRunIsLifted) {
  // The last A is of the lifted kind too, but the B before it ends the run, so only the first two
  // rise.
  Shelfs* shelf = AddShelf(6.0f, {"A", "A", "B", "A"});
  const std::vector<Origami*> pieces = Pieces(shelf->origamis);
  TapShelf(shelf);
  EXPECT_EQ(Pieces(manager->currentOrigamis), (std::vector<Origami*>{pieces[0], pieces[1]}));
  EXPECT_EQ(manager->lastSelectedObject.Get(), &shelf->gameObject());
  EXPECT_FALSE(manager->selectedObject);
  StepFor(0.2);
  // Lifting moves a piece from Z 0 to -1, towards the camera at Z -20.
  EXPECT_FLOAT_EQ(Z(pieces[0]), -1.0f);
  EXPECT_FLOAT_EQ(Z(pieces[1]), -1.0f);
  EXPECT_FLOAT_EQ(Z(pieces[2]), 0.0f);
  EXPECT_FLOAT_EQ(Z(pieces[3]), 0.0f);
  EXPECT_EQ(shelf->origamis.size(), 4u) << "lifting moves nothing between shelves";
}

TEST_F(ShelfSortTest, TransferStopsAtFour) {
  Shelfs* from = AddShelf(6.0f, {"A", "A", "A", "B"});
  // Three As are lifted and the target has 4 - 2 = 2 free places: the first two lifted pieces
  // move, and the third returns to its own shelf.
  Shelfs* to = AddShelf(3.0f, {"A", "A"});
  const std::vector<Origami*> moving = Pieces(from->origamis);
  const glm::vec3 bPlace = moving[3]->transform().Position();
  TapShelf(from);
  StepFor(0.2);
  TapShelf(to);
  // One "kitna" is logged for each piece that moves, and one "yahankhatam" for the transfer as a
  // whole.
  EXPECT_EQ(LogCount("kitna"), 2);
  EXPECT_EQ(LogCount("yahankhatam"), 1);
  EXPECT_TRUE(manager->currentOrigamis.empty());
  ASSERT_EQ(to->origamis.size(), 4u);
  EXPECT_EQ(to->origamis[2].Get(), moving[0]);
  EXPECT_EQ(to->origamis[3].Get(), moving[1]);
  EXPECT_EQ(Pieces(from->origamis), (std::vector<Origami*>{moving[2], moving[3]}));
  // The target stands as the previous shelf right after the transfer; the wait below outlasts the
  // delay that clears it.
  EXPECT_EQ(manager->lastSelectedObject.Get(), &to->gameObject());
  StepFor(0.2);
  EXPECT_FALSE(manager->lastSelectedObject) << "cleared 0.1 s after the transfer";
  ExpectNear(moving[0]->transform().Position(), to->stackPos[2]->Position(), "third slot");
  ExpectNear(moving[1]->transform().Position(), to->stackPos[3]->Position(), "fourth slot");
  EXPECT_EQ(moving[0]->transform().Parent(), to->stackParent.Get());
  EXPECT_FLOAT_EQ(Z(moving[2]), 0.0f) << "the one without room goes back down";
  // Pieces that stay are not moved up; a later arrival takes the first free place, the
  // first slot here, which a piece that left has freed.
  ExpectNear(moving[3]->transform().Position(), bPlace, "B stays");
  // The source now lists an A on its third place and a B on its fourth. The new A fits the kind at
  // the head of the list, although the last piece is a B.
  Shelfs* single = AddShelf(0.0f, {"A"});
  TapShelf(single);
  TapShelf(from);
  ASSERT_EQ(from->origamis.size(), 3u);
  StepFor(0.2);
  EXPECT_TRUE(single->origamis.empty());
  // List index and place differ from here on: the arrival is third in the list but stands on place
  // 0.
  ExpectNear(from->origamis[2]->transform().Position(), from->stackPos[0]->Position(),
             "arrives at the first free place");
  ExpectOnePiecePerPlace(*from);
  ExpectEachPieceOnOneShelf(moving);

  // A full shelf refuses the whole selection.
  Shelfs* other = AddShelf(-3.0f, {"A"});
  TapShelf(other);
  TapShelf(to);
  EXPECT_EQ(to->origamis.size(), 4u);
  EXPECT_EQ(other->origamis.size(), 1u);
  StepFor(0.2);
  EXPECT_FLOAT_EQ(Z(other->origamis[0].Get()), 0.0f);
  EXPECT_TRUE(manager->currentOrigamis.empty());
}

// Pieces leave a shelf from its head while the rest stay where they stand, so the places
// a shelf's pieces take need not be its first ones. Two moves onto such a shelf: each
// arrival goes to the first place that no piece stands on, and the lists keep their order.
TEST_F(ShelfSortTest, ArrivalsTakeTheFirstFreePlace) {
  // The A differs from the piece after it, so it is lifted alone and leaves place 0 free while the
  // Bs stay on places 1 and 2.
  Shelfs* target = AddShelf(6.0f, {"A", "B", "B"});
  Shelfs* empty = AddShelf(3.0f, {});
  Shelfs* first = AddShelf(0.0f, {"B"});
  Shelfs* second = AddShelf(-3.0f, {"B"});
  const std::vector<Origami*> staying = {target->origamis[1].Get(), target->origamis[2].Get()};
  // Taken now, because both source lists are empty once their pieces have moved.
  Origami* const arriving[] = {first->origamis[0].Get(), second->origamis[0].Get()};

  TapShelf(target);  // the A at its head leaves for the empty shelf
  TapShelf(empty);
  StepFor(0.2);
  ASSERT_EQ(Pieces(target->origamis), staying);
  ExpectNear(staying[0]->transform().Position(), target->stackPos[1]->Position(), "stays");

  TapShelf(first);  // onto the place the A left
  TapShelf(target);
  StepFor(0.2);
  TapShelf(second);  // onto the place after the last piece
  TapShelf(target);
  StepFor(0.2);
  EXPECT_TRUE(first->origamis.empty());
  EXPECT_TRUE(second->origamis.empty());
  // Arrivals are appended to the list whatever place they take: the pieces in list order stand on
  // places 1, 2, 0 and 3.
  EXPECT_EQ(Pieces(target->origamis),
            (std::vector<Origami*>{staying[0], staying[1], arriving[0], arriving[1]}));
  ExpectNear(arriving[0]->transform().Position(), target->stackPos[0]->Position(), "first free");
  ExpectNear(arriving[1]->transform().Position(), target->stackPos[3]->Position(), "next free");
  ExpectNear(staying[0]->transform().Position(), target->stackPos[1]->Position(), "not moved");
  ExpectNear(staying[1]->transform().Position(), target->stackPos[2]->Position(), "not moved");
  ExpectOnePiecePerPlace(*target);

  // Full now: a third arrival is refused and goes back down on its shelf.
  Shelfs* third = AddShelf(-6.0f, {"B"});
  TapShelf(third);
  TapShelf(target);
  StepFor(0.2);
  EXPECT_EQ(target->origamis.size(), 4u);
  EXPECT_EQ(third->origamis.size(), 1u);
  EXPECT_FLOAT_EQ(Z(third->origamis[0].Get()), 0.0f);
}

TEST_F(ShelfSortTest, TransferOntoAnEmptyShelf) {
  Shelfs* from = AddShelf(6.0f, {"A", "A", "A", "A"});
  Shelfs* empty = AddShelf(3.0f, {});
  const std::vector<Origami*> moving = Pieces(from->origamis);
  TapShelf(from);
  // This tap comes one frame after the first, while the pieces are still rising; the transfer does
  // not need the lift to finish.
  TapShelf(empty);
  EXPECT_EQ(Pieces(empty->origamis), moving);
  EXPECT_TRUE(from->origamis.empty());
  StepFor(0.2);
  for (std::size_t k = 0; k < 4; ++k)
    ExpectNear(moving[k]->transform().Position(), empty->stackPos[k]->Position(), "in order");

  // An empty shelf tapped with nothing lifted moves nothing.
  Shelfs* another = AddShelf(0.0f, {});
  TapShelf(another);
  EXPECT_TRUE(another->origamis.empty());
  // The second line comes from the tap on the other empty shelf: it is logged even when no piece
  // moves.
  EXPECT_EQ(LogCount("yahankhatam"), 2);
}

// What puts a lifted run back: a shelf of another kind, the background, the same shelf.
enum class PutBackBy { OtherKind, Ground, SameShelf };

std::string PutBackName(const ::testing::TestParamInfo<PutBackBy>& info) {
  // Indexed by the enum's value, so the names must stay in the order of PutBackBy.
  static const char* const names[] = {"OtherKind", "Ground", "SameShelf"};
  return names[static_cast<int>(info.param)];
}

class ShelfSortPutBack : public ShelfSortTest, public ::testing::WithParamInterface<PutBackBy> {};

TEST_P(ShelfSortPutBack, LiftedPiecesGoBackDown) {
  Shelfs* from = AddShelf(6.0f, {"A", "A"});
  Shelfs* other = AddShelf(3.0f, {"B", "B"});
  TapShelf(from);
  StepFor(0.2);
  switch (GetParam()) {
    case PutBackBy::OtherKind:
      TapShelf(other);
      break;
    case PutBackBy::Ground:
      TapGround();
      break;
    case PutBackBy::SameShelf:
      TapShelf(from);
      break;
  }
  // Only the frame of the tap has passed, so the pieces are still on their way down and still
  // selected. The next 0.15 s, 18 frames, let the tweens finish.
  EXPECT_EQ(manager->currentOrigamis.size(), 2u) << "emptied when the tweens complete";
  StepFor(0.15);
  EXPECT_TRUE(manager->currentOrigamis.empty());
  EXPECT_FALSE(manager->lastSelectedObject);
  // The other shelf is checked too: a tap on a shelf of another kind puts the run back without
  // lifting that shelf's own pieces.
  for (const Shelfs* shelf : {from, other})
    for (const Ref<Origami>& piece : shelf->origamis) EXPECT_FLOAT_EQ(Z(piece.Get()), 0.0f);
  EXPECT_EQ(from->origamis.size(), 2u);
  EXPECT_EQ(other->origamis.size(), 2u);
  EXPECT_EQ(LogCount("kitna"), 0);

  // Lifted again by the next tap on it.
  TapShelf(from);
  StepFor(0.2);
  EXPECT_EQ(manager->currentOrigamis.size(), 2u);
  EXPECT_FLOAT_EQ(Z(from->origamis[0].Get()), -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Taps, ShelfSortPutBack,
                         ::testing::Values(PutBackBy::OtherKind, PutBackBy::Ground,
                                           PutBackBy::SameShelf),
                         PutBackName);

TEST_F(ShelfSortTest, BackgroundOrNothingWithNothingLiftedMovesNothing) {
  Shelfs* shelf = AddShelf(6.0f, {"A"});
  TapGround();
  TapNothing();
  StepFor(0.2);
  EXPECT_TRUE(manager->currentOrigamis.empty());
  EXPECT_FLOAT_EQ(Z(shelf->origamis[0].Get()), 0.0f);
  EXPECT_FALSE(manager->lastSelectedObject);
}

// A tap on nothing while pieces are lifted keeps them lifted and loses the previous shelf;
// the shelf that holds them then stands in for it.
enum class AfterNothing { EmptyShelf, MatchingShelf, OtherKind, OwnShelf };

std::string AfterNothingName(const ::testing::TestParamInfo<AfterNothing>& info) {
  // Same order as AfterNothing, whose value is the index.
  static const char* const names[] = {"EmptyShelf", "MatchingShelf", "OtherKind", "OwnShelf"};
  return names[static_cast<int>(info.param)];
}

class ShelfSortTapOnNothing : public ShelfSortTest,
                              public ::testing::WithParamInterface<AfterNothing> {};

TEST_P(ShelfSortTapOnNothing, LiftedPiecesKeepTheirShelf) {
  // The C ends the run, so one piece stays behind and shows whether just the lifted two leave
  // their shelf.
  Shelfs* from = AddShelf(6.0f, {"A", "A", "C"});
  Shelfs* empty = AddShelf(3.0f, {});
  Shelfs* matching = AddShelf(0.0f, {"A"});
  Shelfs* other = AddShelf(-3.0f, {"B", "B"});
  std::vector<Origami*> all;
  for (const Shelfs* s : shelves)
    for (const Ref<Origami>& r : s->origamis) all.push_back(r.Get());
  // The shelves are walked in the order they were added, so the first two entries are the As of
  // the first shelf.
  const std::vector<Origami*> lifted = {all[0], all[1]};
  TapShelf(from);
  StepFor(0.2);
  TapNothing();
  EXPECT_EQ(Pieces(manager->currentOrigamis), lifted) << "the selection stays";
  EXPECT_FALSE(manager->lastSelectedObject);
  StepFor(0.2);

  switch (GetParam()) {
    case AfterNothing::EmptyShelf:
      TapShelf(empty);
      EXPECT_EQ(Pieces(empty->origamis), lifted);
      EXPECT_EQ(from->origamis.size(), 1u) << "taken out of their own shelf";
      break;
    case AfterNothing::MatchingShelf:
      TapShelf(matching);
      // One piece was there and two arrive.
      EXPECT_EQ(matching->origamis.size(), 3u);
      EXPECT_EQ(from->origamis.size(), 1u);
      break;
    case AfterNothing::OtherKind:
      TapShelf(other);
      StepFor(0.2);
      EXPECT_TRUE(manager->currentOrigamis.empty()) << "kinds never mix in one selection";
      for (const Ref<Origami>& r : other->origamis) EXPECT_FLOAT_EQ(Z(r.Get()), 0.0f);
      break;
    case AfterNothing::OwnShelf:
      TapShelf(from);
      StepFor(0.2);
      EXPECT_TRUE(manager->currentOrigamis.empty()) << "put back";
      EXPECT_EQ(from->origamis.size(), 3u);
      break;
  }
  StepFor(0.2);
  ExpectEachPieceOnOneShelf(all);
  EXPECT_EQ(Errors(), 0);
  for (const Origami* piece : all) {
    // The two lifted pieces are left out here; the C, the single A and both Bs must never have
    // been left raised.
    if (std::find(lifted.begin(), lifted.end(), piece) == lifted.end()) {
      EXPECT_FLOAT_EQ(Z(piece), 0.0f) << piece->gameObject().name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Taps, ShelfSortTapOnNothing,
                         ::testing::Values(AfterNothing::EmptyShelf, AfterNothing::MatchingShelf,
                                           AfterNothing::OtherKind, AfterNothing::OwnShelf),
                         AfterNothingName);

TEST_F(ShelfSortTest, QuickTapAfterABackgroundPutBackKeepsEveryPieceOnOneShelf) {
  Shelfs* from = AddShelf(6.0f, {"A", "A"});
  Shelfs* matching = AddShelf(3.0f, {"A"});
  std::vector<Origami*> all = Pieces(from->origamis);
  all.push_back(matching->origamis[0].Get());
  TapShelf(from);
  StepFor(0.2);
  TapGround();         // put-back under way, no previous shelf
  TapShelf(matching);  // within its 0.1 s
  StepFor(0.3);
  // The test leaves open whether the quick tap moves the pieces or not; it requires only that none
  // is lost or listed twice.
  ExpectEachPieceOnOneShelf(all);
}

TEST_F(ShelfSortTest, ShelfWithFewerSlotsIsFullWhenTheyAre) {
  Shelfs* from = AddShelf(6.0f, {"A", "A", "A"});
  // With two places the room is 2 - 0, not 4, so two of the three lifted pieces move and the last
  // goes back down.
  Shelfs* small = AddShelf(3.0f, {}, 2);
  TapShelf(from);
  TapShelf(small);
  EXPECT_EQ(small->origamis.size(), 2u);
  EXPECT_EQ(from->origamis.size(), 1u);
  EXPECT_EQ(Errors(), 0);
  StepFor(0.2);
  EXPECT_FLOAT_EQ(Z(from->origamis[0].Get()), 0.0f);
}

TEST_F(ShelfSortTest, SelectableWithoutShelfsIsIgnored) {
  Shelfs* shelf = AddShelf(6.0f, {"A"});
  GameObject* stray = Make("Stray", {0.0f, -6.0f, 0.0f}, nullptr, "Selectable");
  AddBox(stray, glm::vec3(1.0f));
  TapShelf(shelf);
  Tap(*stray);
  // The tag alone makes the object selectable, but without a Shelfs component the tap ends in a
  // warning, and the piece lifted before stays selected.
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(manager->currentOrigamis.size(), 1u);
}

}  // namespace
}  // namespace pieces::smallgames
