// Sim scripts: plain text, one command a line, "#" comments, double quotes around an
// argument that holds spaces. The commands are listed in docs/sim.md; the table of them,
// each with its name, the reading of its arguments and its run, is in app/sim.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pieces {

class Sim;
struct SimCommand;

// The arguments of one script line (args[0] is the command's name), and the checks of
// them that word the script's faults.
struct ScriptArguments {
  const std::vector<std::string>& args;
  std::string error;  // set by the first check that fails

  // Between min and max arguments after the name; else "usage: USAGE".
  bool Count(std::size_t min, std::size_t max, const std::string& usage);
  // Argument i as a finite number in [min, max] ((min, max] when minOpen).
  bool Number(std::size_t i, double min, double max, bool minOpen, const char* what, double& out);
  bool Integer(std::size_t i, std::int64_t min, std::int64_t max, const char* what,
               std::int64_t& out);
  bool Unsigned(std::size_t i, const char* what, std::uint64_t& out);
  // Argument i as a PATH: not empty, and a "type:COMPONENT" of a registered component.
  bool Path(std::size_t i, std::vector<std::string>& out);
  // An argument as a message shows it: in double quotes.
  static std::string Shown(const std::string& text);
};

// One command of the sim: its name, how its arguments are read, and what it does. Their
// table, in app/sim.cpp, is the one place a command is spelled.
struct SimVerb {
  std::string_view name;
  // Sets the run up (seed, dt, screen, prefs): it may come before the game first runs
  // without the recording stating the run's settings first.
  bool setting = false;
  // Reads the arguments into the command; false with args.error on a fault.
  bool (*parse)(ScriptArguments& args, SimCommand& cmd) = nullptr;
  // Runs the command; false with why when it cannot.
  bool (*run)(Sim& sim, const SimCommand& cmd, std::string& why) = nullptr;
};

// Every command, in the order the message for an unknown one lists them.
std::span<const SimVerb> SimVerbs();

struct SimCommand {
  int line = 0;
  const SimVerb* verb = nullptr;
  std::string how;                     // prefs: clear, set, delete; pointer: down, move, up, tap
  std::vector<std::string> paths;      // tap, press, drag, click, call, dump
  std::string name;                    // prefs key, key name, component of call, storm level
  std::string operation;               // call
  std::vector<std::string> selectors;  // dump
  double number = 0.0;                 // dt, wait
  std::int64_t integer = 0;            // frames, load, prefs set value, bot and storm frames
  std::uint64_t seed = 0;              // seed, bot, storm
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
