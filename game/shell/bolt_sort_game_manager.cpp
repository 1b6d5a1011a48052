#include "game/shell/bolt_sort_game_manager.h"

#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/shell/level_ui.h"
#include "game/shell/progress.h"

namespace pieces {

namespace {
constexpr const char* kCurrentLevelKey = "CurrentLevel";
constexpr const char* kCurrentSceneKey = "CurrentScene";

// The opening is the side bars' slide alone.
constexpr OpeningTiming kOpening{.slideDuration = 0.25f, .ease = Ease::InOutBack};
}  // namespace

Ref<BoltSortGameManager> BoltSortGameManager::Instance;

void BoltSortGameManager::Awake() {
  Instance = this;

  // A stored 0 is treated as no level at all: the run counts from the editor base.
  const int stored = world().prefs().GetInt(kCurrentLevelKey);
  if (stored != 0) {
    currentLevel = stored;
  } else {
    currentLevel = currentLevel + 1;
    world().prefs().SetInt(kCurrentLevelKey, currentLevel);
  }
  SetLevelText("Lvl " + std::to_string(currentLevel));

  // The SDK may call back after this scene is gone, so the listener holds a handle.
  Ref<BoltSortGameManager> self = this;
  world().sdk().AddReadyListener([self] {
    if (BoltSortGameManager* manager = self.Get()) manager->OnSdkReady();
  });
  world().sdk().Initialise();
}

void BoltSortGameManager::Start() {
  world().targetFrameRate = 120;
  SetLevelText(std::to_string(currentLevel));
  CreateAnimation();

  Prefs& prefs = world().prefs();
  if (prefs.GetInt(HasSeenTutorialKey) == 0) {
    ShowPanel(world().tweens(), tutorialPanel.Get(), 0.32f);
    prefs.SetInt(HasSeenTutorialKey, 1);
  }

  const int index = world().ActiveSceneIndex();
  if (index != 0)
    prefs.SetInt(kCurrentSceneKey, index);
  else
    prefs.DeleteKey(kCurrentSceneKey);
}

void BoltSortGameManager::CreateAnimation() {
  SlideInOpening(world().tweens(), {startingObj, counterObj, leftSideBar, rightSideBar}, kOpening);
}

void BoltSortGameManager::HideTutorialPanel() {
  GameObject* panel = tutorialPanel.Get();
  if (!panel) return;
  CanvasGroup* group = panel->GetComponentInParent<CanvasGroup>();
  if (!group) {
    panel->SetActive(false);
    return;
  }
  Ref<GameObject> target = panel;
  world().tweens().Fade(*group, 0.0f, 0.25f).OnComplete([target] {
    if (GameObject* object = target.Get()) object->SetActive(false);
  });
}

void BoltSortGameManager::GameWon() {
  RecordWin();
  if (ParticleEffect* effect = confetti.Get()) effect->Play();
  ShowPanel(world().tweens(), winPanel.Get(), 0.25f, 1.0f);
}

void BoltSortGameManager::GameOverScene() {
  PlayHaptic(world(), Haptic::Loss);
  ShowPanel(world().tweens(), loosePanel.Get(), 1.5f, 0.5f);
}

void BoltSortGameManager::PlayAgain() {
  world().LoadScene(world().ActiveSceneIndex());
  world().sdk().LevelFailed(LevelType::Regular, static_cast<std::int64_t>(currentLevel), {}, "");
}

void BoltSortGameManager::LevelCompleted() {
  RecordWin();
  ShowPanel(world().tweens(), winPanel.Get(), 2.0f, 1.0f);
  world().sdk().LevelCompleted(LevelType::Regular, static_cast<std::int64_t>(currentLevel), {}, "");
}

void BoltSortGameManager::NextLevel() {
  const int count = world().SceneCount();
  int next = world().ActiveSceneIndex() + 1;
  // Past the last scene the player goes on in a scene drawn at random, the boot scene and
  // the scene just played included.
  if (next >= count) next = world().random().Range(0, count);
  currentLevel += 1;
  world().prefs().SetInt(kCurrentLevelKey, currentLevel);
  world().LoadScene(next);
}

void BoltSortGameManager::RecordWin() {
  // Recorded as the level is won, so that the win counts even if the player never presses
  // the win panel's button.
  RecordLevelWon(world(), winStars_);
  PlayHaptic(world(), Haptic::Win);
}

void BoltSortGameManager::OnSdkReady() {
  world().sdk().LevelStarted(LevelType::Regular, static_cast<std::int64_t>(currentLevel), {}, "");
}

void BoltSortGameManager::SetLevelText(const std::string& text) {
  if (Text* label = levelText.Get()) label->text = text;
}

void BoltSortGameManager::Reflect(TypeBuilder<BoltSortGameManager>& t) {
  t.Field("winPanel", &BoltSortGameManager::winPanel)
      .Field("loosePanel", &BoltSortGameManager::loosePanel)
      .Field("counterObj", &BoltSortGameManager::counterObj)
      .Field("startingObj", &BoltSortGameManager::startingObj)
      .Field("leftSideBar", &BoltSortGameManager::leftSideBar)
      .Field("rightSideBar", &BoltSortGameManager::rightSideBar)
      .Field("confetti", &BoltSortGameManager::confetti)
      .Field("levelText", &BoltSortGameManager::levelText)
      .Field("currentLevel", &BoltSortGameManager::currentLevel)
      .Field("tutorialPanel", &BoltSortGameManager::tutorialPanel)
      .Field("HasSeenTutorialKey", &BoltSortGameManager::HasSeenTutorialKey)
      .Field("HasSeenTutorialDefaultValue", &BoltSortGameManager::HasSeenTutorialDefaultValue);
  t.Operation("NextLevel", &BoltSortGameManager::NextLevel)
      .Operation("PlayAgain", &BoltSortGameManager::PlayAgain)
      .Operation("HideTutorialPanel", &BoltSortGameManager::HideTutorialPanel)
      .Operation("LevelCompleted", &BoltSortGameManager::LevelCompleted);
}

// ---------------------------------------------------------------- SceneLoader

void SceneLoader::Awake() {
  LoadSavedScene();
}

void SceneLoader::LoadSavedScene() {
  // Only the program's start moves on to the saved scene. When play comes back to the boot
  // scene (the draw past the last scene can give it, or a replay of the boot level), the
  // player stays here: the saved scene then is the one just left, and loading it would skip
  // the level the player was sent to and report that level's start twice.
  if (!world().IsProgramStart()) return;
  Prefs& prefs = world().prefs();
  if (prefs.HasKey(kCurrentSceneKey)) {
    const int index = prefs.GetInt(kCurrentSceneKey);
    const int count = world().SceneCount();
    // A saved index can outlive its scene (the build list shrank): forget it and play on
    // in the boot scene rather than ask for a scene that does not exist.
    if (index < 0 || index >= count) {
      Log::Warning("The saved scene index " + std::to_string(index) +
                   " is not in the build list (" + std::to_string(count) +
                   " scenes); it is deleted and scene 0 is used.");
      prefs.DeleteKey(kCurrentSceneKey);
      return;
    }
    world().routines().Start(*this, LoadSceneAsync(index));
    return;
  }
  prefs.DeleteKey(kCurrentSceneKey);
  Log::Warning("No saved scene index found in the preferences store. Using scene 0.");
}

Routine SceneLoader::LoadSceneAsync(std::int32_t sceneIndex) {
  const std::shared_ptr<AsyncOperation> load = world().LoadSceneAsync(sceneIndex);
  while (!load->isDone) co_await NextFrame();
  if (load->progress == 1.0f)
    Log::Info("Scene loaded successfully!");
  else
    Log::Error("Error loading scene. Async operation not done.");
}

void SceneLoader::Reflect(TypeBuilder<SceneLoader>& t) {
  t.Field("currentScene", &SceneLoader::currentScene);
}

}  // namespace pieces
