// The readme asset type, and the level scenes of the three small games as authored.
#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/data/content.h"
#include "engine/physics/colliders.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"
#include "game/shelfsort/shelf_sort.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"
#include "game/tools/authoring/readme.h"
#include "small_games_support.h"

namespace pieces::smallgames {
namespace {

const std::filesystem::path kContent = PIECES_CONTENT_DIR;

// Checks the shipped file itself, where the tests below use text of their own.
TEST(Readme, TheContentReadmeReads) {
  Readme readme;
  std::vector<std::string> problems;
  ASSERT_TRUE(
      LoadReadme(kContent / "README.readme.json", "content/README.readme.json", readme, problems))
      << (problems.empty() ? "" : problems.front());
  EXPECT_FALSE(readme.title.empty());
  // The icon is a path relative to the content folder and has to name a real file there.
  EXPECT_TRUE(std::filesystem::is_regular_file(kContent / readme.icon)) << readme.icon;
  ASSERT_FALSE(readme.sections.empty());
  for (const ReadmeSection& s : readme.sections) {
    EXPECT_FALSE(s.heading.empty());
    EXPECT_FALSE(s.text.empty()) << s.heading;
    // A section has both a link and its text, or neither.
    EXPECT_EQ(s.linkText.empty(), s.link.empty()) << s.heading;
  }
}

TEST(Readme, ReadsEveryFieldAndLeavesOutMissingOnes) {
  Readme readme;
  std::vector<std::string> problems;
  ASSERT_TRUE(ParseReadme(R"({"title": "T", "sections": [
      {"heading": "H", "text": "X", "linkText": "L", "link": "https://example.org/a"},
      {"heading": "Only"}]})",
                          readme, problems));
  EXPECT_EQ(readme.title, "T");
  // Fields left out come back as empty strings and are not reported as problems.
  EXPECT_EQ(readme.icon, "");
  ASSERT_EQ(readme.sections.size(), 2u);
  EXPECT_EQ(readme.sections[0].linkText, "L");
  EXPECT_EQ(readme.sections[0].link, "https://example.org/a");
  EXPECT_EQ(readme.sections[1].heading, "Only");
  EXPECT_EQ(readme.sections[1].text, "");
  EXPECT_TRUE(problems.empty());
}

// Covers broken syntax, wrong types at each level, unknown keys and icon paths. Each message names
// the place of the problem, down to the index of the section.
TEST(Readme, ProblemsAreReportedAndNothingIsRead) {
  struct Case {
    const char* text;
    const char* problem;  // a part of the first problem
  };
  // The icon cases are a step to the parent folder, an absolute path, an empty path part and a
  // drive letter. In the last one the raw string keeps both backslashes, which JSON then reads as
  // one.
  const Case cases[] = {
      {"{", "malformed"},
      {"[]", "expected an object"},
      {R"({"title": 3})", "readme.title: expected a string"},
      {R"({"titel": "x"})", "unknown key \"titel\""},
      {R"({"sections": {}})", "readme.sections: expected a list"},
      {R"({"sections": ["x"]})", "readme.sections[0]: expected an object"},
      {R"({"sections": [{"heading": "h", "url": "x"}]})", "readme.sections[0]: unknown key"},
      {R"({"sections": [{"text": null}]})", "readme.sections[0].text: expected a string"},
      {R"({"icon": "../secret.png"})", "not a file name inside the content folder"},
      {R"({"icon": "/etc/passwd"})", "not a file name inside the content folder"},
      {R"({"icon": "icons//a.png"})", "not a file name inside the content folder"},
      {R"({"icon": "C:\\x.png"})", "not a file name inside the content folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Readme readme;
    // Set beforehand, so a parse that fails but has already written some fields would show.
    readme.title = "kept";
    std::vector<std::string> problems;
    EXPECT_FALSE(ParseReadme(c.text, readme, problems));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
    EXPECT_EQ(readme.title, "kept");
  }
  // Every problem is listed, not only the first.
  Readme readme;
  std::vector<std::string> problems;
  // One problem for each key: two values of the wrong type and one unknown name.
  EXPECT_FALSE(ParseReadme(R"({"title": 1, "icon": 2, "extra": 3})", readme, problems));
  EXPECT_EQ(problems.size(), 3u);
  // The second argument is the name used in messages, separate from the path that is opened. The
  // list already had entries, so the check reads the last one.
  EXPECT_FALSE(LoadReadme(kContent / "no-such.readme.json", "content/no-such.readme.json", readme,
                          problems));
  EXPECT_EQ(problems.back(), "content/no-such.readme.json: cannot be read");
}

// ---------------------------------------------------------------- the level scenes

// The first two levels of each game, then the later ones, game by game.
const char* const kScenes[] = {
    "scenes/tilestack01.json",  "scenes/tilestack02.json",  "scenes/shelfsort01.json",
    "scenes/shelfsort02.json",  "scenes/colourtray01.json", "scenes/colourtray02.json",
    "scenes/tilestack03.json",  "scenes/tilestack04.json",  "scenes/tilestack05.json",
    "scenes/tilestack06.json",  "scenes/shelfsort03.json",  "scenes/shelfsort04.json",
    "scenes/shelfsort05.json",  "scenes/shelfsort06.json",  "scenes/colourtray03.json",
    "scenes/colourtray04.json", "scenes/colourtray05.json", "scenes/colourtray06.json"};

// The small games' levels as a build of their own, loaded from the content folder.
class SmallGameScenes final : public SceneSource {
 public:
  // Keeps a reference, so the store has to outlive this source.
  explicit SmallGameScenes(ContentStore& store) : store_(store) {}
  int SceneCount() const override { return static_cast<int>(std::size(kScenes)); }
  std::string SceneName(int index) const override { return kScenes[index]; }
  // The index goes straight into kScenes, so it must lie from 0 to SceneCount() - 1. What goes
  // wrong is gathered in problems, which Load prints when a scene fails to build.
  bool Build(int index, Scene& scene) override {
    return store_.BuildScene(kScenes[index], scene, problems);
  }
  std::vector<std::string> problems;

 private:
  ContentStore& store_;
};

// Loads the scene whose index in kScenes is the test parameter and plays it through the pointer
// queue, as a player would. The suites for the single games derive from it and pick their own
// indices.
class LevelScenes : public ::testing::TestWithParam<int> {
 protected:
  // Members are built in the order they are declared, not the order written here. World and log
  // therefore come first in the class, because the store and the sink are given them; the sink is
  // also gone before the log it was given.
  LevelScenes() : sink_(log), store_(world, kContent), source_(store_) {
    RegisterGameComponents();
    world.SetSceneSource(&source_);
  }
  // Returns void because ASSERT_TRUE can only be used in such a function.
  void Load() {
    ASSERT_TRUE(world.LoadSceneNow(GetParam()))
        << (source_.problems.empty() ? "" : source_.problems.front());
    world.Step(kFrame);
  }
  // Points exactly on an edge count as on the screen.
  bool OnScreen(glm::vec2 p) const {
    return p.x >= 0 && p.y >= 0 && p.x <= world.screenSize.x && p.y <= world.screenSize.y;
  }
  // Projects the object's position and drops the depth. It needs a main camera in the scene.
  glm::vec2 ScreenOf(const GameObject& object) const {
    return glm::vec2(Camera::Main(world)->WorldToScreenPoint(object.transform().Position()));
  }
  // Press and release are queued together, so a single frame sees the whole tap.
  void TapAt(glm::vec2 at) {
    world.input().QueuePointerDown(at);
    world.input().QueuePointerUp(at);
    world.Step(kFrame);
  }
  // Aims at the object's position on the screen, so that point has to be free of anything that
  // would take the tap instead.
  void Tap(const GameObject& object) { TapAt(ScreenOf(object)); }
  void StepFor(double seconds) {
    for (int i = 0; i < FramesFor(seconds); ++i) world.Step(kFrame);
  }
  // The visible button bound to operation of component.
  Button* BoundButton(const std::string& component, const std::string& operation) {
    std::vector<Button*> buttons;
    world.scene().FindObjectsOfType(buttons);
    // Matches the names the scene file binds, and passes over a button whose target is unset. With
    // no match the result is null, which callers assert on before using it.
    for (Button* b : buttons)
      if (b->component == component && b->operation == operation && b->target) return b;
    return nullptr;
  }
  void ExpectVisible(const Button* button) {
    // Two opposite corners are enough: if both lie on the screen, so does the rest of the upright
    // rectangle.
    const Rect rect = button->gameObject().GetComponent<RectTransform>()->ScreenRect();
    EXPECT_TRUE(OnScreen(rect.min) && OnScreen(rect.max)) << button->gameObject().Path();
    EXPECT_GT(EffectiveAlpha(button->gameObject()), 0.0f);
    EXPECT_TRUE(button->gameObject().activeInHierarchy());
  }
  // Goes through the pointer queue instead of calling the bound operation, so the button's place
  // and its binding are tested too.
  void ClickButton(const Button* button) {
    TapAt(button->gameObject().GetComponent<RectTransform>()->ScreenRect().Center());
  }
  std::vector<GameObject*> Selectables() const {
    std::vector<GameObject*> out;
    world.scene().FindAllWithTag("Selectable", out);
    return out;
  }

  World world;
  CaptureSink log;

 private:
  ScopedLogSink sink_;
  ContentStore store_;
  SmallGameScenes source_;
};

TEST_P(LevelScenes, LoadsWithACameraAndAVisibleNextLevelButton) {
  Load();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Lines().empty() ? "" : log.Lines()[0].text);
  ASSERT_NE(Camera::Main(world), nullptr);
  ASSERT_TRUE(BoltSortGameManager::Instance);
  Button* next = BoundButton("BoltSortGameManager", "NextLevel");
  ASSERT_NE(next, nullptr);
  // The button has to point at the manager in this scene, not merely at some object with a
  // matching name.
  EXPECT_EQ(next->target.Get(), &BoltSortGameManager::Instance->gameObject());
  ExpectVisible(next);
  const std::vector<GameObject*> selectables = Selectables();
  ASSERT_FALSE(selectables.empty());
  for (const GameObject* o : selectables) {
    // Each selectable needs a collider and a position on the screen to be within reach of a tap.
    EXPECT_NE(o->GetComponent<Collider>(), nullptr) << o->Path();
    EXPECT_TRUE(OnScreen(ScreenOf(*o))) << o->Path();
  }

  ClickButton(next);
  // TapAt has already run one frame; this is a second one before the active scene is read.
  world.Step(kFrame);
  // Past the last scene the next one is drawn at random.
  if (GetParam() + 1 < world.SceneCount()) {
    EXPECT_EQ(world.ActiveSceneIndex(), GetParam() + 1);
  }
  // The saved level counts up from the player's own progress and not from the scene index. Each
  // test has a fresh World, so pressing the button in scene 10 gives 2 just as in scene 0.
  EXPECT_EQ(world.prefs().GetInt("CurrentLevel"), 2);
}

// The range leaves out its end, so this runs indices 0 to 17. The 18 is the length of kScenes and
// has to change with it.
INSTANTIATE_TEST_SUITE_P(Scenes, LevelScenes, ::testing::Range(0, 18));

class TileStackScenes : public LevelScenes {};
// Taps every tile once in order of kind and presses the clear button whenever a tile finds no
// room.
TEST_P(TileStackScenes, EveryTileFindsAStackAndClearPlays) {
  Load();
  StackManager* stacks = StackManager::Instance.Get();
  ASSERT_NE(stacks, nullptr);
  for (const auto& p : stacks->stackPositions) {
    // A stack needs places for at least three tiles, the size of a group that can be cleared.
    EXPECT_GE(p.stackPos.size(), 3u);
    EXPECT_TRUE(p.tiles.empty());
    EXPECT_FALSE(p.isOccupied);
  }
  Button* clear = BoundButton("InputManager", "DestroyStack");
  ASSERT_NE(clear, nullptr);
  ExpectVisible(clear);
  // Kind by kind, as a player sorting them would.
  std::vector<GameObject*> tiles = Selectables();
  // A stable sort keeps tiles of one kind in the order the scene gave them, so each run taps them
  // in the same order.
  std::stable_sort(tiles.begin(), tiles.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<Tiles>()->tileName < b->GetComponent<Tiles>()->tileName;
  });
  std::size_t placed = 0;
  for (GameObject* tile : tiles) {
    ASSERT_NE(tile->GetComponent<Tiles>(), nullptr);
    // The total over all stacks tells whether the tap worked: from 4 to 5 means the tile was
    // placed, while 4 and 4 means no stack took it. In that case the stacks are cleared and the
    // same tile is tapped again.
    std::size_t before = 0;
    for (const auto& p : stacks->stackPositions) before += p.tiles.size();
    Tap(*tile);
    StepFor(0.7);
    std::size_t after = 0;
    for (const auto& p : stacks->stackPositions) after += p.tiles.size();
    placed += after - before;
    if (after == before) {
      ClickButton(clear);
      StepFor(1.0);
      Tap(*tile);
      StepFor(0.7);
      ++placed;
    }
  }
  EXPECT_EQ(placed, tiles.size());
  ClickButton(clear);
  StepFor(1.5);
  // After the last clear no stack may still hold a group of three; one or two leftover tiles are
  // allowed.
  for (const auto& p : stacks->stackPositions) EXPECT_LT(p.tiles.size(), 3u);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}
// Indices into kScenes: 0 and 1 are tilestack01 and tilestack02.
INSTANTIATE_TEST_SUITE_P(Scenes, TileStackScenes, ::testing::Values(0, 1));

class ShelfSortScenes : public LevelScenes {};
// The first tap on a shelf lifts from it, and a tap on another shelf then moves what was lifted.
TEST_P(ShelfSortScenes, ShelvesLiftAndTransfer) {
  Load();
  std::vector<Shelfs*> shelves;
  world.scene().FindObjectsOfType(shelves);
  ASSERT_GE(shelves.size(), 3u);
  ASSERT_NE(world.scene().FindWithTag("Ground"), nullptr);
  Shelfs* empty = nullptr;
  // Pieces at rest have z = 0, which the lift below is measured against. If several shelves are
  // empty, the last one found is used.
  for (Shelfs* s : shelves) {
    EXPECT_GE(s->stackPos.size(), 4u);
    for (const Ref<Origami>& piece : s->origamis) {
      ASSERT_TRUE(piece);
      EXPECT_FLOAT_EQ(piece->transform().Position().z, 0.0f);
    }
    if (s->origamis.empty()) empty = s;
  }
  ASSERT_NE(empty, nullptr);
  const std::size_t before = shelves[0]->origamis.size();
  Tap(shelves[0]->gameObject());
  StepFor(0.2);
  // A lifted piece comes forward to z = -1. This relies on the first shelf found holding at least
  // one piece.
  EXPECT_FLOAT_EQ(shelves[0]->origamis[0]->transform().Position().z, -1.0f);
  Tap(empty->gameObject());
  StepFor(0.2);
  // How many pieces move is left open, but none may be lost or doubled: with 4 at the start, 1 and
  // 3 or 4 and 0 both pass.
  EXPECT_EQ(empty->origamis.size() + shelves[0]->origamis.size(), before);
  EXPECT_FALSE(empty->origamis.empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}
// Indices 2 and 3 are shelfsort01 and 02; 10 to 13 are shelfsort03 to 06. Moving an entry of
// kScenes would send a scene to the wrong suite.
INSTANTIATE_TEST_SUITE_P(Scenes, ShelfSortScenes, ::testing::Values(2, 3, 10, 11, 12, 13));

class ColourTrayScenes : public LevelScenes {};
TEST_P(ColourTrayScenes, ObjectsGoIntoTheTray) {
  Load();
  std::vector<SelectObjects*> trays;
  world.scene().FindObjectsOfType(trays);
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_GE(trays[0]->ObjPos.size(), 7u);
  // Every selectable needs a material, because its colour is read from there.
  for (const GameObject* o : Selectables()) {
    const auto* renderer = o->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->sharedMaterial) << o->Path();
  }
  const std::vector<GameObject*> objects = Selectables();
  // Taps the first three as the scene lists them, without sorting by colour as the next test does.
  for (std::size_t k = 0; k < 3; ++k) {
    Tap(*objects[k]);
    StepFor(0.3);
  }
  EXPECT_EQ(trays[0]->currentObj.size(), 3u);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Objects sent to the tray, and the colours lined up there, rest on the tray's base: at the
// height of its slots, within its bounds, and on the screen. Seven objects are tapped in
// colour order, so each of the first colours is lined up in turn (and leaves once matched).
TEST_P(ColourTrayScenes, LinedUpColoursRestOnTheTray) {
  Load();
  std::vector<SelectObjects*> trays;
  world.scene().FindObjectsOfType(trays);
  ASSERT_EQ(trays.size(), 1u);
  const SelectObjects& tray = *trays[0];
  // The base has to be the tray's first child. A tray without children gives null here and stops
  // at the assertion below.
  const GameObject* base = tray.gameObject().transform().GetChild(0)
                               ? &tray.gameObject().transform().GetChild(0)->gameObject()
                               : nullptr;
  ASSERT_TRUE(base && base->name == "Base");
  glm::vec3 lo, hi;
  base->GetComponent<MeshRenderer>()->WorldBounds(lo, hi);
  // The first slot stands for the height of all of them.
  const float slotHeight = tray.ObjPos[0]->Position().y;
  std::vector<GameObject*> objects = Selectables();
  std::stable_sort(objects.begin(), objects.end(), [](GameObject* a, GameObject* b) {
    const Color ca = a->GetComponent<MeshRenderer>()->sharedMaterial->color;
    const Color cb = b->GetComponent<MeshRenderer>()->sharedMaterial->color;
    // Orders by red, then green, then blue, only to bring equal colours next to each other; alpha
    // is left out.
    return std::tie(ca.x, ca.y, ca.z) < std::tie(cb.x, cb.y, cb.z);
  });
  // Seven taps make two full colours and one object of the third: 7 - 2 * 3 = 1, the number left
  // at the end.
  for (std::size_t k = 0; k < 7 && k < objects.size(); ++k) {
    Tap(*objects[k]);
    StepFor(0.4);
    // Every entry is checked after every tap, since lining up a colour also moves objects that
    // were sent earlier.
    for (const Ref<GameObject>& entry : tray.currentObj) {
      const glm::vec3 at = entry->transform().Position();
      EXPECT_NEAR(at.y, slotHeight, 1e-4f) << entry->Path() << " after tap " << k;
      // Only x and z are compared with the base's box, as the height has its own check above.
      EXPECT_TRUE(at.x >= lo.x && at.x <= hi.x && at.z >= lo.z && at.z <= hi.z)
          << entry->Path() << " at " << at.x << ", " << at.z << " after tap " << k;
      EXPECT_TRUE(OnScreen(ScreenOf(*entry))) << entry->Path() << " after tap " << k;
    }
  }
  // Each colour comes in threes, so the first two colours were matched and left the tray.
  EXPECT_EQ(tray.currentObj.size(), 1u);
}
// Indices 4 and 5 are colourtray01 and 02; 14 to 17 are colourtray03 to 06.
INSTANTIATE_TEST_SUITE_P(Scenes, ColourTrayScenes, ::testing::Values(4, 5, 14, 15, 16, 17));

}  // namespace
}  // namespace pieces::smallgames
