/*
 * Keeps each level's best result as one integer in the preferences, under a key made from its
 * scene name. RecordLevelWon writes it and ProgressOf decodes it; a game's totals and its next
 * level are worked out from ProgressOf on every call, so there is no cached copy to keep in step.
 * Reading, recording and repairing all treat a value outside 1 to 4 as no win.
 */
#include "game/shell/progress.h"

#include <algorithm>
#include <cctype>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"

namespace pieces {

namespace {
// A won level is stored as 1 + its stars, so that a win without a rating still reads as won.
constexpr int kLowest = 1;
constexpr int kHighest = 4;

// The clamp keeps what is stored within kLowest to kHighest whatever rating is passed: 2 stars
// become 3, and 5 stars become 4.
int Encode(int stars) {
  return 1 + std::clamp(stars, 0, 3);
}

// At least one digit must follow the prefix, and nothing but digits: for "bolt", the name "bolt01"
// matches while "bolt" and "boltsort1" do not.
bool IsLevelOf(const std::string& sceneName, const GameInfo& game) {
  const std::string_view prefix = game.levelPrefix;
  if (sceneName.size() <= prefix.size() || sceneName.compare(0, prefix.size(), prefix) != 0)
    return false;
  return std::all_of(sceneName.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     sceneName.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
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
  // A damaged value counts as no win: the new one replaces it.
  const int stored = prefs.GetInt(key);
  const int kept = stored >= kLowest && stored <= kHighest ? stored : 0;
  // Encoded values order like ratings, so the larger is the better win: a stored 3 against a new
  // 1-star win (2) stays 3, while a damaged 9 counts as 0 and becomes 2.
  const int value = std::max(kept, Encode(stars));
  // Winning again without a better rating writes nothing.
  if (!prefs.HasKey(key) || stored != value) prefs.SetInt(key, value);
}

LevelProgress ProgressOf(const World& world, int sceneIndex) {
  LevelProgress progress;
  if (sceneIndex < 0 || sceneIndex >= world.SceneCount()) return progress;
  const int value = world.prefs().GetInt(LevelProgressKey(world.SceneName(sceneIndex)));
  if (value < kLowest || value > kHighest) return progress;
  progress.won = true;
  // Undoes the 1 added by Encode: 1 is a win without stars, 4 a win with three.
  progress.stars = value - 1;
  return progress;
}

void RepairProgress(World& world) {
  Prefs& prefs = world.prefs();
  for (int i = 0; i < world.SceneCount(); ++i) {
    const std::string key = LevelProgressKey(world.SceneName(i));
    // A missing key is a level not won yet, not damage, so it gets no warning.
    if (!prefs.HasKey(key)) continue;
    const int value = prefs.GetInt(key);
    if (value >= kLowest && value <= kHighest) continue;
    Log::Warning("The progress \"" + key + "\" holds " + std::to_string(value) +
                 ", which no win writes; the level counts as not won");
    prefs.DeleteKey(key);
  }
}

const GameInfo* FindGame(std::string_view id) {
  for (const GameInfo& game : kGames)
    if (id == game.id) return &game;
  return nullptr;
}

std::vector<int> LevelsOf(const World& world, const GameInfo& game) {
  std::vector<int> levels;
  for (int i = 0; i < world.SceneCount(); ++i)
    if (IsLevelOf(world.SceneName(i), game)) levels.push_back(i);
  return levels;
}

GameProgress GameProgressOf(const World& world, const GameInfo& game) {
  GameProgress progress;
  for (const int index : LevelsOf(world, game)) {
    const LevelProgress level = ProgressOf(world, index);
    ++progress.shipped;
    if (level.won) ++progress.won;
    // A level not won has 0 stars, so it can be added without a check.
    progress.stars += level.stars;
  }
  return progress;
}

int LevelToPlay(const World& world, const GameInfo& game) {
  const std::vector<int> levels = LevelsOf(world, game);
  for (const int index : levels)
    if (!ProgressOf(world, index).won) return index;
  return levels.empty() ? -1 : levels.front();
}

}  // namespace pieces
