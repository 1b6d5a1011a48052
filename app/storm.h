// The tap storm of `pieces sim` (the `storm SEED FRAMES [LEVEL]` command): plays every level
// of the build, one after another, with fast seeded random input (double taps, taps while
// pieces move, quick taps on neighbours, drags, presses held and dragged off, taps on the
// UI and on nothing) and, after every frame, checks the invariants of the level's game
// (app/checks). The first broken invariant of a level is written as a `storm` trace line
// with the level, the seed, the frame and the object; docs/soak.md describes the lines.
#pragma once

#include <cstdint>
#include <string>

namespace pieces {

class BotHost;

struct StormOptions {
  std::uint64_t seed = 1;
  std::int64_t frames = 0;  // frames of each level
  // Which levels: all when empty, else a build index, a scene name ("hexblast02") or the
  // name of a game ("hexblast", as its check is registered).
  std::string level;
};

// True when no invariant broke; false with why when one broke on some level, or no level
// matched options.level, or a level could not be opened.
bool RunStorm(BotHost& host, const StormOptions& options, std::string& why);

}  // namespace pieces
