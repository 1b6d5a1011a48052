// The soak bot of `pieces sim` (the `bot SEED FRAMES` command): plays every scene of the
// build with random taps, presses and drags, goes on through the win and lose panels, and
// writes `stats` trace lines (live objects, components, tweens, routines, handles, memory,
// and the CPU time of each frame) as it enters and leaves each scene. tests/soak checks
// those lines; docs/soak.md describes them.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

namespace pieces {

class World;

// What the bot needs of the sim that runs it. Every input goes through the sim, so a
// recorded bot run replays to the same trace.
class BotHost {
 public:
  virtual ~BotHost() = default;
  virtual World& BotWorld() = 0;
  // Each runs one frame with its events.
  virtual void BotTap(glm::vec2 p) = 0;
  virtual void BotDown(glm::vec2 p) = 0;
  virtual void BotMove(glm::vec2 p) = 0;
  virtual void BotUp(glm::vec2 p) = 0;
  virtual void BotFrames(int n) = 0;
  // Opens a scene of the build now; false with why when it does not load.
  virtual bool BotLoad(int index, std::string& why) = 0;
  // The CPU time of the last BotLoad, in seconds.
  virtual double LastLoadSeconds() const = 0;
  // Seeds the game's random numbers; empties the preferences store (as `prefs clear`).
  virtual void BotSeed(std::uint64_t seed) = 0;
  virtual void BotClearPrefs() = 0;
  // The CPU time of the last World::Step, in seconds.
  virtual double LastStepSeconds() const = 0;
  // Scenes made active so far (a new value means a new scene).
  virtual std::uint64_t SceneLoads() const = 0;
  virtual nlohmann::ordered_json BeginLine(const char* kind) const = 0;
  virtual void EmitLine(nlohmann::ordered_json line) = 0;
};

// Adds the scene and the live counts of the world and the process's memory to a line.
void AddStats(World& world, nlohmann::ordered_json& line);

// Plays frames frames; false with why when a scene could not be opened.
bool RunBot(BotHost& host, std::uint64_t seed, std::int64_t frames, std::string& why);

}  // namespace pieces
