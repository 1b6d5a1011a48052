// The level menu's part of the game shell on the real content: a win stored as it happens in
// every game that has one, the haptic moments and their setting, and the settings and the
// progress kept in the preferences file from one start of the program to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/fx/fx.h"
#include "engine/prefs/prefs.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/register_games.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/game_menu.h"
#include "game/shell/progress.h"
#include "game/shell/settings.h"
#include "game/shell/sound_manager.h"
#include "sim_play.h"

namespace pieces::test {
namespace {

class MenuProgress : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGameComponents(); }
  // A play of the real content in scene file FILE, its first frames run.
  std::unique_ptr<ScriptedPlay> Open(const std::string& file) {
    auto play = std::make_unique<ScriptedPlay>(PIECES_CONTENT_DIR, 1, 1.0 / 60.0);
    play->world.prefs().SetInt("HasSeenTutorial", 1);
    auto haptics = std::make_unique<RecordingHaptics>();
    haptics_ = haptics.get();
    play->world.SetHaptics(std::move(haptics));
    const int index = play->IndexOf(file);
    EXPECT_GE(index, 0) << file;
    EXPECT_TRUE(play->Load(index));
    play->Frames(2);
    return play;
  }
  RecordingHaptics* haptics_ = nullptr;
};

// Each game's win path stores the level's progress as the level is won, before any button
// of the win panel is pressed, with the stars the win was rated with; a later, worse win
// keeps the best. The hex games rate their wins themselves, by the moves used (none here).
TEST_F(MenuProgress, EveryWinPathStoresTheWinAtOnce) {
  struct Case {
    const char* file;
    const char* key;
    void (*win)(World&);
    int stars;  // the rating stored: 2 as rated by the test, or the game's own
  };
  const Case cases[] = {
      {"scenes/bolt02.json", "Won.bolt02", [](World&) { BoltSortGameManager::Instance->GameWon(); },
       2},
      {"scenes/shelfsort01.json", "Won.shelfsort01",
       [](World&) { BoltSortGameManager::Instance->LevelCompleted(); }, 2},
      {"scenes/hexblast01.json", "Won.hexblast01",
       [](World&) { GameManagerBlast::Instance->GameWon(); }, 3},
      {"scenes/hexstack01.json", "Won.hexstack01",
       [](World&) { GameManagerHexStack::Instance->LevelCompleted(); }, 3},
  };
  for (const Case& c : cases) {
    auto play = Open(c.file);
    World& world = play->world;
    ASSERT_TRUE(BoltSortGameManager::Instance) << c.file;
    BoltSortGameManager::Instance->RateWin(2);
    c.win(world);
    EXPECT_EQ(world.prefs().GetInt(c.key), 1 + c.stars) << c.file << ": stored as 1 + stars";
    EXPECT_TRUE(ProgressOf(world, world.ActiveSceneIndex()).won) << c.file;
    EXPECT_EQ(ProgressOf(world, world.ActiveSceneIndex()).stars, c.stars) << c.file;
    BoltSortGameManager::Instance->RateWin(1);
    c.win(world);
    EXPECT_EQ(world.prefs().GetInt(c.key), 1 + c.stars) << c.file << ": the best rating is kept";
    ASSERT_FALSE(haptics_->pulses.empty()) << c.file;
    EXPECT_EQ(haptics_->pulses.back(), Haptic::Win) << c.file;
  }
}

// A pick, a clear, a win and a loss each ask for a pulse; with vibration off none does, and
// the sounds still play.
TEST_F(MenuProgress, HapticMomentsFollowTheVibrationSetting) {
  for (const bool vibration : {true, false}) {
    auto play = Open("scenes/bolt01.json");
    World& world = play->world;
    WriteSetting(world, kVibrationSetting, vibration);
    SoundManager::PlaySound(SoundManager::Sound::ItemPick);
    SoundManager::PlaySound(SoundManager::Sound::FoodPurchase);
    SoundManager::PlaySound(SoundManager::Sound::CarStart);  // not a moment of play
    BoltSortGameManager::Instance->GameWon();
    BoltSortGameManager::Instance->GameOverScene();
    const std::vector<Haptic> expected =
        vibration ? std::vector<Haptic>{Haptic::Pick, Haptic::Clear, Haptic::Win, Haptic::Loss}
                  : std::vector<Haptic>{};
    EXPECT_EQ(haptics_->pulses, expected) << "vibration " << vibration;
  }
}

// The picker's way into a game, and its count, from what the store says.
TEST_F(MenuProgress, LevelToPlayIsTheFirstNotWon) {
  auto play = Open("scenes/bolt01.json");
  World& world = play->world;
  const GameInfo& bolt = *FindGame("boltsort");
  const std::vector<int> levels = LevelsOf(world, bolt);
  // The game's levels are those of the build list, in its order.
  const std::vector<std::string> names = BuildScenesNamed(PIECES_CONTENT_DIR, "bolt");
  ASSERT_GE(names.size(), 3u);
  ASSERT_EQ(levels.size(), names.size());
  EXPECT_EQ(LevelToPlay(world, bolt), levels[0]);
  world.prefs().SetInt("Won.bolt01", 1);
  world.prefs().SetInt("Won.bolt03", 4);
  EXPECT_EQ(LevelToPlay(world, bolt), levels[1]);
  const GameProgress progress = GameProgressOf(world, bolt);
  EXPECT_EQ(progress.won, 2);
  EXPECT_EQ(progress.shipped, static_cast<int>(names.size()));
  EXPECT_EQ(progress.stars, 3);
  for (const std::string& name : names) world.prefs().SetInt(LevelProgressKey(name), 1);
  EXPECT_EQ(LevelToPlay(world, bolt), levels[0]) << "all won: the first again";
  EXPECT_EQ(FindGame("nosuchgame"), nullptr);
}

// Settings and progress written in one run of the program are there in the next, from the
// preferences file; a damaged value in the file is one warning, and its default.
TEST_F(MenuProgress, SettingsAndProgressOutliveTheProgram) {
  const std::filesystem::path file =
      std::filesystem::path(PIECES_TEST_WORK) / "menu_progress_prefs.txt";
  std::filesystem::remove(file);
  {
    auto play = Open("scenes/bolt01.json");
    play->world.SetPrefs(std::make_unique<FilePrefs>(file.string()));
    GameMenu* menu = play->world.scene().FindObjectOfType<GameMenu>();
    ASSERT_NE(menu, nullptr);
    menu->Open();
    menu->ToggleSound();
    menu->ToggleColourBlindMarkers();
    menu->Continue();
    RecordLevelWon(play->world, 0);
    play->world.prefs().SetInt("Vibration", 5);        // damaged
    play->world.prefs().SetInt("Won.hexblast02", 12);  // damaged
  }
  FilePrefs reread(file.string());
  EXPECT_EQ(reread.GetInt("Sound"), 0);
  EXPECT_EQ(reread.GetInt("ColourBlindMarkers"), 1);
  EXPECT_EQ(reread.GetInt("Won.bolt01"), 1);

  CaptureSink log;
  const ScopedLogSink sink(log);
  ScriptedPlay next(PIECES_CONTENT_DIR, 1, 1.0 / 60.0);
  next.world.SetPrefs(std::make_unique<FilePrefs>(file.string()));
  ASSERT_TRUE(next.Load(0));
  next.Frames(1);
  EXPECT_FALSE(next.world.soundOn);
  EXPECT_TRUE(next.world.vibrationOn) << "a damaged value reads as the default";
  EXPECT_EQ(next.world.prefs().GetInt("Vibration"), 1) << "and is stored again";
  EXPECT_FALSE(next.world.prefs().HasKey("Won.hexblast02"));
  EXPECT_TRUE(ProgressOf(next.world, 0).won);
  int warnings = 0;
  for (const auto& line : log.Lines())
    if (line.level == LogLevel::Warning &&
        (line.text.find("\"Vibration\" holds 5") != std::string::npos ||
         line.text.find("\"Won.hexblast02\" holds 12") != std::string::npos))
      ++warnings;
  EXPECT_EQ(warnings, 2);
  // The values are whole now: the next scene warns no more.
  next.world.LoadScene(1);
  next.Frames(1);
  int again = 0;
  for (const auto& line : log.Lines())
    if (line.text.find(" holds ") != std::string::npos) ++again;
  EXPECT_EQ(again, 2);
}

}  // namespace
}  // namespace pieces::test
