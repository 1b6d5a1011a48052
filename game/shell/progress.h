// The player's progress through the shipped levels: which levels were won and with how many
// stars, kept in the preferences store so that it outlives the program; and the six games
// of the collection, each with its levels in the build list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Deletes each damaged progress value of the build list's levels (one that no win could
// have written), with one warning line naming the key and the value: the level reads as
// not won, as it does while the value is there.
void RepairProgress(World& world);

// A game of the collection. Its levels are the scenes of the build list named levelPrefix
// followed by digits ("bolt01"), in build order; id names its picture,
// content/icons/ID.png.
struct GameInfo {
  const char* id;
  const char* title;
  const char* levelPrefix;
};

inline constexpr GameInfo kGames[] = {
    {"boltsort", "Bolt sort", "bolt"},        {"hexblast", "Hex blast", "hexblast"},
    {"hexstack", "Hex stack", "hexstack"},    {"tilestack", "Tile stack", "tilestack"},
    {"shelfsort", "Shelf sort", "shelfsort"}, {"colourtray", "Colour tray", "colourtray"},
};

// The game of that id; nullptr when there is none.
const GameInfo* FindGame(std::string_view id);

// The build indices of a game's levels, in build order.
std::vector<int> LevelsOf(const World& world, const GameInfo& game);

struct GameProgress {
  int won = 0;      // levels won
  int shipped = 0;  // levels in the build list
  int stars = 0;    // the best ratings of the won levels, added up (3 a level at most)
};
GameProgress GameProgressOf(const World& world, const GameInfo& game);

// Where picking the game takes the player: its first level not yet won, or its first level
// when every one is won; -1 when the build list holds none of its levels.
int LevelToPlay(const World& world, const GameInfo& game);

}  // namespace pieces
