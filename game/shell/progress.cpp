#include "game/shell/progress.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/prefs/prefs.h"

namespace pieces {

namespace {
// A won level is stored as 1 + its stars, so that a win without a rating still reads as won.
int Encode(int stars) {
  return 1 + std::clamp(stars, 0, 3);
}
}  // namespace

std::string LevelProgressKey(const std::string& sceneName) {
  return "Won." + sceneName;
}

void RecordLevelWon(World& world, int stars) {
  const int index = world.ActiveSceneIndex();
  if (index < 0 || index >= world.SceneCount()) return;
  const std::string key = LevelProgressKey(world.SceneName(index));
  Prefs& prefs = world.prefs();
  const int value = std::max(prefs.GetInt(key), Encode(stars));
  if (!prefs.HasKey(key) || prefs.GetInt(key) != value) prefs.SetInt(key, value);
}

LevelProgress ProgressOf(const World& world, int sceneIndex) {
  LevelProgress progress;
  if (sceneIndex < 0 || sceneIndex >= world.SceneCount()) return progress;
  const int value = world.prefs().GetInt(LevelProgressKey(world.SceneName(sceneIndex)));
  if (value < 1 || value > 4) return progress;
  progress.won = true;
  progress.stars = value - 1;
  return progress;
}

}  // namespace pieces
