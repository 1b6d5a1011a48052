// The authoring part of a module of the game layer: what authors use on a desktop and the
// game never needs to play — the checks `pieces lint` runs on the module's levels, solvers,
// and the module's commands of the pieces program. It lives in game/NAME/authoring/, is
// built into the library pieces_NAME_authoring, and is linked by the pieces program and
// the tests, never by the browser build. Each module defines its own in
// game/NAME/authoring/NAME_authoring.cpp, an empty one too:
//
//   namespace pieces::colourtray {
//   const AuthoringModule kAuthoring{"colourtray"};
//   }
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/lint.h"
#include "game/modules.h"

namespace CLI {
class App;
}

namespace pieces {

// The pieces program's command line as app/main.cpp builds it, for a module to add to.
struct CommandLine {
  CLI::App& app;         // the program: a module adds its own subcommands here
  CLI::App& lint;        // `pieces lint`, for options of a module's own
  std::string& content;  // the content folder every command reads (--content)
  int& result;           // the program's exit code: set by the command that ran
  // Run in order by `pieces lint` once the content folder is found: the first that returns
  // a code (an option of the module was given) does the command's work instead of the
  // content checks.
  std::vector<std::function<std::optional<int>()>>& lintModes;
};

// The measured figures of one level, as `pieces lint --rate` prints them: the game's name
// and its figures by name (plays won and lost by the game's own rules, moves needed),
// in the order the game gives them.
struct LevelRating {
  std::string game;
  nlohmann::ordered_json figures = nlohmann::ordered_json::object();
};

class Scene;

struct AuthoringModule {
  std::string_view name;  // the module's folder under game/
  // Run by `pieces lint` on every scene that loads, after the engine's own checks.
  std::vector<LintCheck> lintChecks = {};
  // Adds the module's commands and options to the program.
  void (*addCommands)(CommandLine& commandLine) = nullptr;
  // Measures a level of the module's game (the scene as built, before any step ran) and
  // returns true; false for a scene of another game.
  bool (*rateLevel)(const Scene& scene, LevelRating& rating) = nullptr;
};

// The authoring parts of the modules, in the list's order.
std::span<const AuthoringModule* const> AuthoringModules();

// What `pieces lint` runs on each scene: the engine's checks, then every module's.
std::vector<LintCheck> GameLintChecks();

// `pieces lint --rate`: instead of the checks, prints the figures of every level of the
// build, one line each: the scene file, the game and its figures as a JSON object.
void AddRateOption(CommandLine& commandLine);

}  // namespace pieces

#define PIECES_DECLARE_AUTHORING_MODULE(name) \
  namespace pieces::name {                    \
  extern const AuthoringModule kAuthoring;    \
  }
PIECES_GAME_MODULES(PIECES_DECLARE_AUTHORING_MODULE)
#undef PIECES_DECLARE_AUTHORING_MODULE
