// The level flow of every level scene: the level number, the saved scene, the tutorial
// panel once, the opening slide, the win and lose panels, the move to the next level, and
// the level reports to the publisher SDK.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;
class ParticleEffect;
class RectTransform;
class Text;

class BoltSortGameManager final : public Component {
 public:
  // The newest level scene's manager; none once its scene is replaced.
  static Ref<BoltSortGameManager> Instance;

  Ref<GameObject> winPanel;
  Ref<GameObject> loosePanel;
  Ref<GameObject> counterObj;
  Ref<GameObject> startingObj;
  Ref<RectTransform> leftSideBar;
  Ref<RectTransform> rightSideBar;
  Ref<ParticleEffect> confetti;
  Ref<Text> levelText;
  // The editor value is the base the first run counts from; replaced on creation.
  std::int32_t currentLevel = 0;
  Ref<GameObject> tutorialPanel;
  std::string HasSeenTutorialKey = "HasSeenTutorial";
  std::int32_t HasSeenTutorialDefaultValue = 0;

  void Awake() override;
  void Start() override;

  void CreateAnimation();
  void HideTutorialPanel();
  void GameWon();
  void GameOverScene();
  void PlayAgain();
  void LevelCompleted();
  void NextLevel();
  // The rating of the win about to be shown (1 to 3 stars), set by the level's goal before
  // it calls GameWon or LevelCompleted; 0 for a game that does not rate its wins.
  void RateWin(int stars) { winStars_ = stars; }
  int winStars() const { return winStars_; }
  // The level is won: its progress is stored at once (with the rating of RateWin) and the
  // device vibrates. GameWon and LevelCompleted do it; a game that shows its own win panel
  // calls it as the level is won.
  void RecordWin();

  static void Reflect(TypeBuilder<BoltSortGameManager>& t);

 private:
  void OnSdkReady();
  void SetLevelText(const std::string& text);
  int winStars_ = 0;
};

// In the boot scene: moves the player on to the saved scene at program start, and only
// then; a boot scene entered again during play stays.
class SceneLoader final : public Component {
 public:
  std::int32_t currentScene = 0;  // not read; kept for the scene data

  void Awake() override;
  static void Reflect(TypeBuilder<SceneLoader>& t);

 private:
  void LoadSavedScene();
  Routine LoadSceneAsync(std::int32_t sceneIndex);
};

}  // namespace pieces
