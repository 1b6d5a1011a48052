// The level flow: boot, saved scene, level number, tutorial panel, panels, next level and
// play again, and the publisher SDK reports.
#include <cstdint>
#include <optional>

#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

using LevelFlowTest = GameWorldTest;

TEST_F(LevelFlowTest, FirstRunWithAnEmptyStore) {
  AddLevelScenes(2);
  // The load alone, with no frame stepped, already writes "Lvl 1" and logs the warning. The plain
  // "1" replaces it in the first frame, so the two checks of the text have to stay on either side
  // of Frames(1).
  ASSERT_TRUE(world.LoadSceneNow(0));
  EXPECT_EQ(Get<Text>("Canvas/Level")->text, "Lvl 1");
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "No saved scene index found in the preferences store. Using scene 0."));

  Frames(1);
  EXPECT_EQ(Get<Text>("Canvas/Level")->text, "1");
  EXPECT_EQ(world.targetFrameRate, 120);
  EXPECT_EQ(world.prefs().GetInt("CurrentLevel"), 1);
  EXPECT_EQ(world.prefs().GetInt("HasSeenTutorial"), 1);
  // Scene 0 leaves no saved index behind, whereas scene 1 stores its own once NextLevel has led
  // there.
  EXPECT_FALSE(world.prefs().HasKey("CurrentScene"));
  EXPECT_EQ(SdkCalls(),
            (std::vector<std::string>{"addReadyListener", "initialise", "levelStarted 1"}));

  // The tutorial fades in over 0.32 s from the frame it was shown in.
  EXPECT_TRUE(Find("Canvas/Tutorial")->activeSelf());
  // Stopping one frame short and then stepping one more pins the length to the frame: a shorter
  // fade fails the first check, a longer one the second.
  Frames(ExpectedFrames(0.32) - 1);
  EXPECT_LT(Alpha("Canvas/Tutorial"), 1.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(Alpha("Canvas/Tutorial"), 1.0f);

  // The opening slide is over: both bars at 0, the opening panel gone.
  EXPECT_FLOAT_EQ(Get<RectTransform>("Canvas/Left")->anchoredPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(Get<RectTransform>("Canvas/Right")->anchoredPosition.x, 0.0f);
  EXPECT_FALSE(Find("Canvas/Opening")->activeSelf());
  EXPECT_EQ(SdkCalls().size(), 3u);
}

TEST_F(LevelFlowTest, LevelNumberOnCreation) {
  struct Case {
    std::optional<int> stored;
    int editorBase;
    int level;
  };
  // A stored level wins over the scene's own: 3 with base 4 stays 3. With nothing stored the level
  // is the base plus one, so 4 gives 5. A stored 0 over base 0 ends at 1, the same as an empty
  // store.
  for (const Case& c : {Case{std::nullopt, 0, 1}, Case{0, 0, 1}, Case{7, 0, 7},
                        Case{std::nullopt, 4, 5}, Case{3, 4, 3}}) {
    SCOPED_TRACE(testing::Message()
                 << "stored " << c.stored.value_or(-1) << " base " << c.editorBase);
    // Each row has a world of its own, because the load writes the level back to the store and a
    // shared store would hand it to the next row.
    World w;
    TestScenes source;
    source.builders.push_back([&](Scene& s) { AddLevelShell(s)->currentLevel = c.editorBase; });
    w.SetSceneSource(&source);
    // The level is settled during the load, with no frame stepped in this test, so the store has
    // to be filled first.
    if (c.stored) w.prefs().SetInt("CurrentLevel", *c.stored);
    ASSERT_TRUE(w.LoadSceneNow(0));
    EXPECT_EQ(BoltSortGameManager::Instance->currentLevel, c.level);
    EXPECT_EQ(w.prefs().GetInt("CurrentLevel"), c.level);
  }
}

TEST_F(LevelFlowTest, NextLevelGoesToTheNextSceneWithoutTheTutorial) {
  AddLevelScenes(3);
  ASSERT_TRUE(world.LoadSceneNow(0));
  Frames(2);
  BoltSortGameManager::Instance->NextLevel();
  // After this frame scene 1 is built but has not had its own first frame, which is why its text
  // is still "Lvl 2"; the frame after that turns it into "2".
  Frames(1);
  ASSERT_EQ(world.ActiveSceneIndex(), 1);
  EXPECT_EQ(Get<Text>("Canvas/Level")->text, "Lvl 2");
  Frames(1);
  EXPECT_EQ(Get<Text>("Canvas/Level")->text, "2");
  EXPECT_FALSE(Find("Canvas/Tutorial")->activeSelf());
  EXPECT_EQ(world.prefs().GetInt("CurrentLevel"), 2);
  EXPECT_EQ(world.prefs().GetInt("CurrentScene"), 1);
  // NextLevel reports nothing; the new scene reports its start.
  EXPECT_EQ(SdkCalls(),
            (std::vector<std::string>{"addReadyListener", "initialise", "levelStarted 1",
                                      "addReadyListener", "initialise", "levelStarted 2"}));
}

TEST_F(LevelFlowTest, NextLevelInTheLastSceneDrawsARandomScene) {
  AddLevelScenes(4);
  world.prefs().SetInt("CurrentLevel", 9);
  ASSERT_TRUE(world.LoadSceneNow(3));
  Frames(1);
  // A second generator with the same seed predicts the draw. This holds only while the world's
  // generator starts from 7 and nothing draws from it before NextLevel. Range leaves out its upper
  // bound, so (0, 4) covers scenes 0 to 3, the boot scene and the current one included.
  Random expected(7);
  const int drawn = expected.Range(0, 4);
  BoltSortGameManager::Instance->NextLevel();
  Frames(1);
  EXPECT_EQ(world.ActiveSceneIndex(), drawn);
  // The level number counts on from 9 to 10 whichever scene was drawn.
  EXPECT_EQ(world.prefs().GetInt("CurrentLevel"), 10);
  EXPECT_EQ(BoltSortGameManager::Instance->currentLevel, 10);
}

TEST_F(LevelFlowTest, PlayAgainReloadsTheSceneAndReportsFailureOnce) {
  AddLevelScenes(3);
  world.prefs().SetInt("CurrentLevel", 5);
  ASSERT_TRUE(world.LoadSceneNow(2));
  Frames(1);
  // The scene index is 2 before and after, so only a different Manager object shows that the scene
  // was built anew. The old pointer is compared after the reload, never dereferenced.
  const GameObject* before = Find("Manager");
  BoltSortGameManager::Instance->PlayAgain();
  Frames(1);
  EXPECT_EQ(world.ActiveSceneIndex(), 2);
  EXPECT_NE(Find("Manager"), before);
  EXPECT_EQ(world.prefs().GetInt("CurrentLevel"), 5);
  // The SDK record runs on across the reload, so a second report made by the rebuilt scene would
  // be counted too.
  int failed = 0;
  for (const SdkCall& c : sdk().calls())
    if (c.call == "levelFailed") {
      ++failed;
      EXPECT_EQ(c.level, 5);
      EXPECT_EQ(c.customText, "");
    }
  EXPECT_EQ(failed, 1);
}

TEST_F(LevelFlowTest, SavedSceneLoadsAtTheNextStart) {
  AddLevelScenes(4);
  world.prefs().SetInt("HasSeenTutorial", 1);
  world.prefs().SetInt("CurrentScene", 3);
  // The hook is in place before the load so that the boot scene's delete is caught. A delete
  // carries no value and is noted as "delete -1".
  std::vector<std::string> changes;
  world.prefs().onChange = [&](std::string_view op, std::string_view key, std::optional<int> v) {
    if (key == "CurrentScene")
      changes.push_back(std::string(op) + " " + std::to_string(v.value_or(-1)));
  };
  ASSERT_TRUE(world.LoadSceneNow(0));
  const int frames = StepUntil([&] { return world.ActiveSceneIndex() == 3; }, 10);
  ASSERT_GT(frames, 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Scene loaded successfully!"));
  Frames(1);
  // The boot scene's manager deletes the key before its first frame; that does not stop
  // the load, and the loaded scene stores its index again.
  EXPECT_EQ(changes, (std::vector<std::string>{"delete -1", "set 3"}));
  EXPECT_EQ(world.prefs().GetInt("CurrentScene"), 3);
}

// The draw past the last scene can send play back to the boot scene. The player stays
// there: its loader does not move on to the scene saved by the level just left, the level
// is reported started once, and the saved scene is deleted, so the next run stays too.
TEST_F(LevelFlowTest, BootSceneEnteredAgainStaysAndSoDoesTheNextRun) {
  AddLevelScenes(3);
  world.prefs().SetInt("HasSeenTutorial", 1);
  world.prefs().SetInt("CurrentLevel", 4);
  world.prefs().SetInt("CurrentScene", 2);
  ASSERT_TRUE(world.LoadSceneNow(0));
  ASSERT_GT(StepUntil([&] { return world.ActiveSceneIndex() == 2; }, 10), 0);
  Frames(2);

  // A seed whose first draw over the three scenes gives the boot scene.
  std::uint64_t seed = 1;
  while (Random(seed).Range(0, 3) != 0) ++seed;
  // Seeding comes right before NextLevel because the seed was picked by its first draw; a draw in
  // between would use that one up.
  world.random().Seed(seed);
  const std::size_t callsBefore = SdkCalls().size();
  BoltSortGameManager::Instance->NextLevel();
  Frames(1);
  ASSERT_EQ(world.ActiveSceneIndex(), 0);
  // Counted once the boot scene is in place, so that the later comparison covers only what is
  // logged while it runs.
  const int warnings = log.Count(LogLevel::Warning);
  // Half a second gives the loader time to move on, if it were going to.
  Run(0.5);
  EXPECT_EQ(world.ActiveSceneIndex(), 0);
  EXPECT_NE(Find("Loader"), nullptr);
  EXPECT_EQ(BoltSortGameManager::Instance->currentLevel, 5);
  EXPECT_FALSE(world.prefs().HasKey("CurrentScene"));
  EXPECT_EQ(log.Count(LogLevel::Warning), warnings) << "the loader has nothing to say";
  const std::vector<std::string> calls = SdkCalls();
  std::vector<std::string> started;
  // With position 0, rfind can match only at the start of the string, which makes it a prefix
  // test.
  for (std::size_t i = callsBefore; i < calls.size(); ++i)
    if (calls[i].rfind("levelStarted", 0) == 0) started.push_back(calls[i]);
  EXPECT_EQ(started, (std::vector<std::string>{"levelStarted 5"}));

  // The next run, with the store as this one left it.
  World next;
  next.SetSceneSource(&scenes);
  // The store is copied before the load, since the boot scene reads it while loading.
  for (const auto& [key, value] : world.prefs().values()) next.prefs().SetInt(key, value);
  ASSERT_TRUE(next.LoadSceneNow(0));
  for (int i = 0; i < 60; ++i) next.Step(kDt);
  EXPECT_EQ(next.ActiveSceneIndex(), 0);
}

TEST_F(LevelFlowTest, SavedSceneOutsideTheBuildListIsForgotten) {
  // The build list has four scenes, 0 to 3: 4 is the first index past the end, 9 lies well past it
  // and -1 lies below the start.
  for (int stored : {4, 9, -1}) {
    SCOPED_TRACE(stored);
    // The log belongs to the fixture and outlives each row's world; without clearing it, the count
    // of exactly one warning would fail from the second row on.
    log.Clear();
    World w;
    TestScenes source;
    // The builders run at the load, after this loop has ended, so each captures its own copy of i.
    for (int i = 0; i < 4; ++i)
      source.builders.push_back([i](Scene& s) { AddLevelShell(s, i == 0); });
    w.SetSceneSource(&source);
    w.prefs().SetInt("CurrentScene", stored);
    ASSERT_TRUE(w.LoadSceneNow(0));
    EXPECT_FALSE(w.prefs().HasKey("CurrentScene"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    for (int i = 0; i < 5; ++i) w.Step(kDt);
    EXPECT_EQ(w.ActiveSceneIndex(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
}

TEST_F(LevelFlowTest, PanelsAreFullyVisibleAfterTheirFade) {
  struct Case {
    const char* name;
    void (BoltSortGameManager::*show)();
    const char* panel;
    // Seconds from the call to full alpha, with any wait before the fade included.
    double visibleAfter;
    const char* report;  // the SDK call it makes, or nullptr
    bool confetti;
  };
  // GameWon and LevelCompleted open the same panel but differ in the rest: only GameWon plays an
  // effect, only LevelCompleted reports to the SDK, and their panels take 1.25 s and 3 s.
  const Case cases[] = {
      {"GameWon", &BoltSortGameManager::GameWon, "Canvas/Win", 1.25, nullptr, true},
      {"GameOverScene", &BoltSortGameManager::GameOverScene, "Canvas/Lose", 2.0, nullptr, false},
      {"LevelCompleted", &BoltSortGameManager::LevelCompleted, "Canvas/Win", 3.0, "levelCompleted",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    TestScenes source;
    source.builders.push_back([](Scene& s) { AddLevelShell(s); });
    w.SetSceneSource(&source);
    ASSERT_TRUE(w.LoadSceneNow(0));
    // The first frame lets the scene make its start-up SDK calls, so that callsBefore already
    // includes them and the difference is down to the method under test.
    w.Step(kDt);
    auto& sdkCalls = static_cast<LocalSdk&>(w.sdk()).calls();
    const std::size_t callsBefore = sdkCalls.size();
    (BoltSortGameManager::Instance.Get()->*c.show)();
    GameObject* panel = w.scene().FindPath(c.panel);
    EXPECT_TRUE(panel->activeSelf());
    const int frames = ExpectedFrames(c.visibleAfter);
    for (int i = 0; i < frames - 1; ++i) w.Step(kDt);
    EXPECT_LT(panel->GetComponent<CanvasGroup>()->alpha, 1.0f);
    w.Step(kDt);
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->alpha, 1.0f);
    EXPECT_EQ(static_cast<RecordingFx&>(w.fx()).played.size(), c.confetti ? 1u : 0u);
    // An ASSERT, because back() below is the method's own report only if the record has grown by
    // one.
    ASSERT_EQ(sdkCalls.size(), callsBefore + (c.report ? 1 : 0));
    if (c.report) {
      EXPECT_EQ(sdkCalls.back().call, c.report);
    }
  }
}

TEST_F(LevelFlowTest, HideTutorialPanelFadesItOut) {
  AddLevelScenes(1);
  ASSERT_TRUE(world.LoadSceneNow(0));
  // Half a second outlasts the 0.32 s fade-in, so the fade-out starts from full alpha.
  Run(0.5);
  BoltSortGameManager::Instance->HideTutorialPanel();
  Frames(ExpectedFrames(0.25) - 1);
  EXPECT_TRUE(Find("Canvas/Tutorial")->activeSelf());
  EXPECT_GT(Alpha("Canvas/Tutorial"), 0.0f);
  // The panel stays active through the whole fade and is switched off in the same frame in which
  // its alpha reaches 0.
  Frames(1);
  EXPECT_FALSE(Find("Canvas/Tutorial")->activeSelf());
  EXPECT_FLOAT_EQ(Alpha("Canvas/Tutorial"), 0.0f);
}

TEST_F(LevelFlowTest, ReadyListenerOfAReplacedSceneDoesNothing) {
  AddLevelScenes(2);
  ASSERT_TRUE(world.LoadSceneNow(0));
  ASSERT_TRUE(world.LoadSceneNow(1));  // the first manager is gone before the SDK is ready
  Frames(2);
  int started = 0;
  // Each comparison adds 0 or 1. A total of 2 would mean that the replaced manager's listener had
  // reported as well.
  for (const SdkCall& c : sdk().calls()) started += c.call == "levelStarted";
  EXPECT_EQ(started, 1);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace pieces::test
