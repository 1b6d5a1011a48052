// The colour tray game: seven slots, and the first colour with three lined up.
#include <cmath>
#include <vector>

#include "game/colourtray/select_objects.h"
#include "small_games_support.h"

namespace pieces::smallgames {
namespace {

// The two differ in every colour channel except alpha, so they can never count as one colour.
const Color kRed{0.9f, 0.2f, 0.2f, 1.0f};
const Color kGreen{0.2f, 0.8f, 0.3f, 1.0f};

// Puts a tray and its slots at y = -8 and gives each test painted objects to tap. Objects start
// well above the tray, so a position tells whether an object still waits, is on its slot or is in
// a lined-up row.
class ColourTrayTest : public LevelTest {
 protected:
  explicit ColourTrayTest(int slots = 7) {
    GameObject* tray = Make("Tray", {0.0f, -8.0f, 0.0f});
    tray_ = tray->AddComponent<SelectObjects>();
    // Slots run from left to right 1.5 apart: slot 0 is at x = -4.5 and slot 6 at x = 4.5. The
    // rows the tests expect use the same 1.5 step.
    for (int k = 0; k < slots; ++k)
      tray_->ObjPos.push_back(&Make("Slot", {-4.5f + 1.5f * k, -8.0f, 0.0f}, tray)->transform());
  }
  // Objects are laid out in rows of four above the tray.
  GameObject* AddObject(Color color) {
    // The number of objects so far picks the place, so the order of calls matters to tests that
    // work out means. For n = 5, x = -3 + 2 * 1 = -1 and y = 8 - 2.5 * 1 = 5.5, with n / 4 an
    // integer division.
    const int n = static_cast<int>(objects_.size());
    GameObject* object =
        Make("Object " + std::to_string(n), {-3.0f + 2.0f * (n % 4), 8.0f - 2.5f * (n / 4), 0.0f},
             nullptr, "Selectable");
    AddBox(object, glm::vec3(1.0f));
    Paint(object, color);
    objects_.push_back(object);
    return object;
  }
  static glm::vec3 At(const GameObject* object) { return object->transform().Position(); }
  glm::vec3 SlotAt(int k) const { return tray_->ObjPos[static_cast<std::size_t>(k)]->Position(); }
  // Taps and lets the move finish.
  void Send(GameObject* object) {
    Tap(*object);
    StepFor(0.3);
  }

  SelectObjects* tray_ = nullptr;
  std::vector<GameObject*> objects_;
};

TEST_F(ColourTrayTest, TheEighthObjectStays) {
  std::vector<GameObject*> objects;
  // Eight different red values, 0.0 to 0.7, keep a group of three from forming and moving objects
  // off their slots.
  for (int k = 0; k < 8; ++k)
    objects.push_back(AddObject({0.1f * k, 0.5f, 0.5f, 1.0f}));  // all different
  const glm::vec3 eighth = At(objects[7]);
  for (GameObject* o : objects) Send(o);
  ASSERT_EQ(tray_->currentObj.size(), 7u);
  for (int k = 0; k < 7; ++k)
    ExpectNear(At(objects[static_cast<std::size_t>(k)]), SlotAt(k), "slot");
  ExpectNear(At(objects[7]), eighth, "the eighth stays where it is");
  EXPECT_FALSE(tray_->selectedObject);
  // A full tray of seven slots turns the tap down without logging anything, unlike the three-slot
  // tray below.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ColourTrayTest, ThirdOfAColourLinesUpTheGroupWhileItsOwnMoveGoesOn) {
  GameObject* a = AddObject(kRed);
  GameObject* b = AddObject(kRed);
  GameObject* c = AddObject(kRed);
  Send(a);
  Send(b);
  // Taken before the tap, since the row is worked out from where C stands then: x = (-4.5 - 3 + 1)
  // / 3, about -2.17, and y = (-8 - 8 + 8) / 3, about -2.67.
  const glm::vec3 cStart = At(c);
  ExpectNear(At(a), SlotAt(0), "A");
  ExpectNear(At(b), SlotAt(1), "B");
  Tap(*c);  // C's move has not begun
  const glm::vec3 mean = (SlotAt(0) + SlotAt(1) + cStart) / 3.0f;
  // Sorted by X: A (slot 0), B (slot 1), C (above, at x = 1).
  ExpectNear(At(a), mean, "row 0");
  // The mean is where the row starts, not its middle; each further member stands 1.5 to the right.
  ExpectNear(At(b), mean + glm::vec3(1.5f, 0.0f, 0.0f), "row 1");
  ExpectNear(At(c), mean + glm::vec3(3.0f, 0.0f, 0.0f), "row 2");
  StepFor(0.3);
  ExpectNear(At(a), mean, "A stays in the row");
  ExpectNear(At(b), mean + glm::vec3(1.5f, 0.0f, 0.0f), "B stays in the row");
  ExpectNear(At(c), SlotAt(2), "C's pending move takes it to its slot");
}

TEST_F(ColourTrayTest, OnlyTheFirstColourSeenIsLinedUp) {
  // Tray order: green, red, red, red, green, green.
  std::vector<GameObject*> order = {AddObject(kGreen), AddObject(kRed),   AddObject(kRed),
                                    AddObject(kRed),   AddObject(kGreen), AddObject(kGreen)};
  for (std::size_t k = 0; k < 5; ++k) Send(order[k]);
  // The reds became a group at the fourth tap, so they are no longer all on their slots. Their
  // places are recorded now to show that the last tap, which finds three of both colours, moves
  // the greens alone.
  std::vector<glm::vec3> reds;
  for (std::size_t k = 1; k <= 3; ++k) reds.push_back(At(order[k]));
  const glm::vec3 lastStart = At(order[5]);
  Tap(*order[5]);
  // In x this is (-4.5 + 1.5 - 1) / 3, about -1.33.
  const glm::vec3 mean = (SlotAt(0) + SlotAt(4) + lastStart) / 3.0f;
  // By X: the first green (slot 0), the last one (x = -1, not yet moved), the fifth (slot 4).
  ExpectNear(At(order[0]), mean, "green row 0");
  ExpectNear(At(order[5]), mean + glm::vec3(1.5f, 0.0f, 0.0f), "green row 1");
  ExpectNear(At(order[4]), mean + glm::vec3(3.0f, 0.0f, 0.0f), "green row 2");
  for (std::size_t k = 1; k <= 3; ++k) ExpectNear(At(order[k]), reds[k - 1], "reds untouched");
}

// The parameter is the index of the one channel that differs: 0 to 2 for red, green and blue, 3
// for alpha.
class ColourTrayChannel : public ColourTrayTest, public ::testing::WithParamInterface<int> {};

TEST_P(ColourTrayChannel, ColoursThatDifferInOneChannelNeverGroup) {
  Color nudged = kRed;
  // The smallest possible step up, so a comparison with any tolerance would fail the test. The
  // target is 2 because alpha is already 1, and stepping from 1 towards 1 would change nothing.
  nudged[GetParam()] = std::nextafter(nudged[GetParam()], 2.0f);
  std::vector<GameObject*> sent = {AddObject(kRed), AddObject(kRed), AddObject(nudged)};
  for (GameObject* o : sent) Send(o);
  for (int k = 0; k < 3; ++k)
    ExpectNear(At(sent[static_cast<std::size_t>(k)]), SlotAt(k), "no row; each on its slot");
  // An exactly equal third one does group.
  GameObject* third = AddObject(kRed);
  const glm::vec3 start = At(third);
  Tap(*third);
  ExpectNear(At(sent[0]), (SlotAt(0) + SlotAt(1) + start) / 3.0f, "row");
  ExpectNear(At(sent[2]), SlotAt(2), "the nudged one is not in it");
}

INSTANTIATE_TEST_SUITE_P(Channels, ColourTrayChannel, ::testing::Values(0, 1, 2, 3));

TEST_F(ColourTrayTest, AnObjectTappedTwiceCountsTwice) {
  GameObject* a = AddObject(kRed);
  GameObject* b = AddObject(kRed);
  Send(a);
  Send(a);
  ASSERT_EQ(tray_->currentObj.size(), 2u);
  // The second tap adds another entry for A, and the slot follows the number of entries, not of
  // different objects.
  ExpectNear(At(a), SlotAt(1), "A moved on to the next slot");
  const glm::vec3 bStart = At(b);
  Tap(*b);
  // The group is A, A, B: its mean counts A twice.
  const glm::vec3 mean = (2.0f * SlotAt(1) + bStart) / 3.0f;
  // In x the mean is (2 * -3 - 1) / 3, about -2.33. Both entries of A sort before B, so A is set
  // to row 0 and then to row 1, where it stays.
  ExpectNear(At(b), mean + glm::vec3(3.0f, 0.0f, 0.0f), "B is last by X");
  ExpectNear(At(a), mean + glm::vec3(1.5f, 0.0f, 0.0f), "A takes the later of its two places");
}

TEST_F(ColourTrayTest, AnObjectWithoutColourJoinsNoGroup) {
  // Made without AddObject, so it is never painted and does not shift the places of the two reds.
  GameObject* plain = Make("Plain", {4.0f, 0.0f, 0.0f}, nullptr, "Selectable");
  AddBox(plain, glm::vec3(1.0f));
  GameObject* a = AddObject(kRed);
  GameObject* b = AddObject(kRed);
  Send(plain);
  Send(a);
  Send(b);
  EXPECT_EQ(tray_->currentObj.size(), 3u);
  ExpectNear(At(plain), SlotAt(0), "in the tray");
  ExpectNear(At(b), SlotAt(2), "no group of three");
  EXPECT_EQ(Errors(), 0);
}

// Runs the same fixture with three slots, at x = -4.5, -3 and -1.5, to show that capacity follows
// ObjPos and not a fixed seven.
class SmallTrayTest : public ColourTrayTest {
 protected:
  SmallTrayTest() : ColourTrayTest(3) {}
};

TEST_F(SmallTrayTest, ATrayWithFewerSlotsIsFullWhenTheyAre) {
  std::vector<GameObject*> objects;
  for (int k = 0; k < 4; ++k) objects.push_back(AddObject({0.1f * k, 0.5f, 0.5f, 1.0f}));
  const glm::vec3 fourth = At(objects[3]);
  for (GameObject* o : objects) Send(o);
  EXPECT_EQ(tray_->currentObj.size(), 3u);
  ExpectNear(At(objects[3]), fourth, "no slot for it");
  // Running out of slots before seven objects are in is reported once, as a warning and not an
  // error.
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(Errors(), 0);
}

}  // namespace
}  // namespace pieces::smallgames
