// The menu of every level: a button in a corner opens an overlay over the paused level,
// with continue, restart, the six games to pick from and the player's settings. It is one
// template (content/templates/Menu.json) in every level scene.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Text;

class GameMenu final : public Component {
 public:
  // The level is paused while the overlay is open; the menu is what still runs.
  bool RunsWhilePaused() const override { return true; }

  Ref<GameObject> menuButton;  // the corner button that opens the overlay
  Ref<GameObject> overlay;     // inactive until opened
  Ref<Text> soundLabel;
  Ref<Text> vibrationLabel;
  Ref<Text> markersLabel;
  bool isOpen = false;

  // Puts the stored settings into effect before anything in the scene can play a sound.
  void Awake() override;
  // Escape (the desktop's key, the browser's back gesture) closes the overlay.
  void Update() override;

  void Open();
  void Continue();
  // The level again, as the lose panel's button does it: the failure is reported.
  void Restart();
  void ToggleSound();
  void ToggleVibration();
  void ToggleColourBlindMarkers();
  // Bound to the overlay's backdrop, which takes every press that no button of the
  // overlay takes, so that nothing of the level beneath sees it.
  void Hold() {}

  static void Reflect(TypeBuilder<GameMenu>& t);

 private:
  void ShowSettings();
};

// A tile of the game picker: the game's picture, name and progress; a click plays it.
class GameTile final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }

  std::string game;  // the game's id ("boltsort")
  Ref<Text> titleText;
  Ref<Text> progressText;

  // Writes the game's name and the player's progress in it.
  void Show();
  // Loads the game's first level not yet won (its first when every one is won).
  void Pick();

  static void Reflect(TypeBuilder<GameTile>& t);
};

}  // namespace pieces
