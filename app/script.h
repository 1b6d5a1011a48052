// Sim scripts: plain text, one command a line, "#" comments, double quotes around an
// argument that holds spaces. The commands are listed in docs/sim.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pieces {

enum class SimOp {
  Seed,
  Dt,
  Screen,
  PrefsClear,
  PrefsSet,
  PrefsDelete,
  Start,
  Load,
  Frames,
  Wait,
  Tap,
  Press,
  Drag,
  Release,
  PointerDown,
  PointerMove,
  PointerUp,
  PointerTap,
  Key,
  Click,
  Call,
  Dump,
  Stats,
  Bot,
};

struct SimCommand {
  int line = 0;
  SimOp op = SimOp::Frames;
  std::vector<std::string> paths;      // tap, press, drag, click, call, dump
  std::string name;                    // prefs key, key name, component of call
  std::string operation;               // call
  std::vector<std::string> selectors;  // dump
  double number = 0.0;                 // dt, wait
  std::int64_t integer = 0;            // frames, load, prefs set value, bot frames
  std::uint64_t seed = 0;              // seed, bot
  float x = 0.0f, y = 0.0f;            // pointer position, screen size
};

struct SimScript {
  std::string name;  // for messages: "demo.sim"
  std::vector<SimCommand> commands;
};

// Frames that one command may run at most, so a slip in a script cannot hang a test.
constexpr std::int64_t kMaxSimFrames = 10'000'000;

// The whole script is checked before anything runs. On a fault, error is
// "NAME:LINE: message" and false is returned. Component types, fields and operations
// named by the script are checked against the registry, so register them first.
bool ParseScript(std::string_view text, std::string_view name, SimScript& out, std::string& error);

// A script argument as it must be written to read back the same (quoted when needed).
std::string QuoteArgument(std::string_view text);

}  // namespace pieces
