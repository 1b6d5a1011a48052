/*
 * Runs the in-game menu: it pauses the world behind an overlay, switches the player's settings and
 * lets a tile load a level of another game. Open refills the tiles and setting labels each time,
 * and Continue undoes what Open did to the pause, the overlay and the menu button. Both test
 * isOpen first, so a repeated call changes nothing. Each toggle writes the setting and then
 * redraws the labels from ReadSetting, so the menu keeps no copy of its own that could drift.
 */
#include "game/shell/game_menu.h"

#include <string>
#include <vector>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/ui/ui.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/progress.h"
#include "game/shell/settings.h"

namespace pieces {

namespace {
void SetLabel(const Ref<Text>& label, const char* name, bool on) {
  if (Text* text = label.Get()) text->text = std::string(name) + (on ? ": on" : ": off");
}
}  // namespace

void GameMenu::Awake() {
  ApplySettings(world());
}

void GameMenu::Update() {
  // Escape only closes the menu; while it is closed the key is left alone here.
  if (isOpen && world().input().KeyWentDown(Key::Escape)) Continue();
}

void GameMenu::Open() {
  if (isOpen) return;
  isOpen = true;
  world().SetPaused(true);
  // The overlay's backdrop would show the button through it; it comes back on closing.
  if (GameObject* button = menuButton.Get()) button->SetActive(false);
  if (GameObject* object = overlay.Get()) {
    object->SetActive(true);
    // The tiles are filled again at each opening because a win may have been recorded since the
    // last one.
    std::vector<GameTile*> tiles;
    object->GetComponentsInChildren(tiles);
    for (GameTile* tile : tiles) tile->Show();
  }
  ShowSettings();
}

void GameMenu::Continue() {
  if (!isOpen) return;
  isOpen = false;
  if (GameObject* object = overlay.Get()) object->SetActive(false);
  if (GameObject* button = menuButton.Get()) button->SetActive(true);
  world().SetPaused(false);
}

void GameMenu::Restart() {
  BoltSortGameManager* flow = BoltSortGameManager::Instance.Get();
  if (!flow) {
    Log::Warning("The menu's restart: this scene has no BoltSortGameManager; nothing is done");
    return;
  }
  // PlayAgain also reports the level as failed to the SDK, so a restart from the menu counts there
  // as a failed attempt.
  flow->PlayAgain();
}

void GameMenu::ToggleSound() {
  WriteSetting(world(), kSoundSetting, !ReadSetting(world(), kSoundSetting));
  ShowSettings();
}

void GameMenu::ToggleVibration() {
  WriteSetting(world(), kVibrationSetting, !ReadSetting(world(), kVibrationSetting));
  ShowSettings();
}

void GameMenu::ToggleColourBlindMarkers() {
  WriteSetting(world(), kColourBlindMarkersSetting,
               !ReadSetting(world(), kColourBlindMarkersSetting));
  ShowSettings();
}

void GameMenu::ShowSettings() {
  SetLabel(soundLabel, "Sound", ReadSetting(world(), kSoundSetting));
  SetLabel(vibrationLabel, "Vibration", ReadSetting(world(), kVibrationSetting));
  SetLabel(markersLabel, "Colour-blind markers", ReadSetting(world(), kColourBlindMarkersSetting));
}

void GameMenu::Reflect(TypeBuilder<GameMenu>& t) {
  t.Field("menuButton", &GameMenu::menuButton)
      .Field("overlay", &GameMenu::overlay)
      .Field("soundLabel", &GameMenu::soundLabel)
      .Field("vibrationLabel", &GameMenu::vibrationLabel)
      .Field("markersLabel", &GameMenu::markersLabel)
      .Field("isOpen", &GameMenu::isOpen);
  t.Operation("Open", &GameMenu::Open)
      .Operation("Continue", &GameMenu::Continue)
      .Operation("Restart", &GameMenu::Restart)
      .Operation("ToggleSound", &GameMenu::ToggleSound)
      .Operation("ToggleVibration", &GameMenu::ToggleVibration)
      .Operation("ToggleColourBlindMarkers", &GameMenu::ToggleColourBlindMarkers)
      .Operation("Hold", &GameMenu::Hold);
}

// ---------------------------------------------------------------- GameTile

void GameTile::Show() {
  // An unknown game name leaves both texts as the scene set them.
  const GameInfo* info = FindGame(game);
  if (!info) {
    Log::Warning("GameTile \"" + gameObject().Path() + "\": no game \"" + game + "\"");
    return;
  }
  if (Text* title = titleText.Get()) title->text = info->title;
  const GameProgress progress = GameProgressOf(world(), *info);
  std::string line = std::to_string(progress.won) + "/" + std::to_string(progress.shipped) + " won";
  // With 3 of 10 levels won and 7 stars the line reads "3/10 won · 7/30 stars", three stars being
  // the most a level gives; the two escaped bytes are the middle dot in UTF-8. With no stars the
  // line ends after "won".
  if (progress.stars > 0)
    line += " \xC2\xB7 " + std::to_string(progress.stars) + "/" +
            std::to_string(3 * progress.shipped) + " stars";
  if (Text* text = progressText.Get()) text->text = line;
}

void GameTile::Pick() {
  const GameInfo* info = FindGame(game);
  // An unknown game gives -1 too, so it ends in the same warning as a game without a level to
  // load. Index 0 is a valid scene and passes the test below.
  const int index = info ? LevelToPlay(world(), *info) : -1;
  if (index < 0) {
    Log::Warning("GameTile \"" + gameObject().Path() + "\": the build list holds no level of \"" +
                 game + "\"");
    return;
  }
  world().LoadScene(index);
}

void GameTile::Reflect(TypeBuilder<GameTile>& t) {
  t.Field("game", &GameTile::game)
      .Field("titleText", &GameTile::titleText)
      .Field("progressText", &GameTile::progressText);
  t.Operation("Pick", &GameTile::Pick);
}

}  // namespace pieces
