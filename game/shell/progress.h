// The player's progress through the shipped levels: which levels were won and with how many
// stars, kept in the preferences store so that it outlives the program.
#pragma once

#include <string>

namespace pieces {

class World;

// The progress of one level of the build list.
struct LevelProgress {
  bool won = false;
  int stars = 0;  // the best rating of a win, 1 to 3; 0 when not won or not rated
};

// The preferences key of a level's progress, by its scene name ("bolt01" and so on), so that
// progress follows the level when the build list is reordered.
std::string LevelProgressKey(const std::string& sceneName);

// Records the win of the active scene at once; the best rating is kept. stars is 0 for a
// game that does not rate its wins, else 1 to 3.
void RecordLevelWon(World& world, int stars);

LevelProgress ProgressOf(const World& world, int sceneIndex);

}  // namespace pieces
