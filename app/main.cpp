// The pieces program: one subcommand for each way of running the games.
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/checks/game_checks.h"
#include "app/frontends.h"
#include "app/screens.h"
#include "app/sim.h"
#include "game/authoring_module.h"
#include "game/register_games.h"

namespace {

// Returns 2 when a file cannot be opened or the script does not parse, RunSim's own code when the
// run fails, and 1 when the trace misses the expectations. The script and the expectations are
// read before an output file is opened, so a bad script leaves an earlier trace file as it was.
int Sim(const std::string& scriptFile, const std::string& traceFile, const std::string& recordFile,
        const std::string& expectFile, const std::string& content, const std::string& prefsFile) {
  std::ifstream in(scriptFile, std::ios::binary);
  if (!in) {
    std::cerr << "pieces sim: cannot read the script " << scriptFile << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  pieces::SimScript script;
  std::string error;
  if (!pieces::ParseScript(text.str(), scriptFile, script, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  std::string expectText;
  if (!expectFile.empty()) {
    std::ifstream e(expectFile, std::ios::binary);
    if (!e) {
      std::cerr << "pieces sim: cannot read the expectations " << expectFile << "\n";
      return 2;
    }
    std::stringstream t;
    t << e.rdbuf();
    // Held as text before the trace file is opened, because opening that file empties it: with
    // --expect and --trace naming one file, the run is still checked against the old contents.
    expectText = t.str();
  }
  std::ofstream traceOut;
  std::ofstream recordOut;
  pieces::SimOptions options;
  options.content = content;
  options.prefsFile = prefsFile;
  options.trace = &std::cout;
  if (!traceFile.empty()) {
    traceOut.open(traceFile, std::ios::binary);
    if (!traceOut) {
      std::cerr << "pieces sim: cannot write the trace " << traceFile << "\n";
      return 2;
    }
    // The options hold plain pointers to these local streams, which is why both are declared
    // outside the blocks that open them and live until the run is over.
    options.trace = &traceOut;
  }
  if (!recordFile.empty()) {
    recordOut.open(recordFile, std::ios::binary);
    if (!recordOut) {
      std::cerr << "pieces sim: cannot write the recording " << recordFile << "\n";
      return 2;
    }
    options.record = &recordOut;
  }
  std::vector<nlohmann::ordered_json> lines;
  // The trace is also collected in memory only when there is something to check it against;
  // otherwise the pointer keeps its default.
  if (!expectFile.empty()) options.lines = &lines;
  const int code = pieces::RunSim(script, options, error);
  if (code != 0) {
    std::cerr << error << "\n";
    return code;
  }
  if (!expectFile.empty() && !pieces::CheckTrace(lines, expectText, expectFile, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both registrations come before app.parse, because the subcommand callbacks, and so the whole
  // run, happen inside that call.
  pieces::RegisterGameComponents();
  pieces::RegisterGameChecks();

  CLI::App app{"pieces: small one-finger 3D puzzle games"};
  // Exactly one subcommand must be given; `pieces` alone is a parse error and ends with code 2
  // below.
  app.require_subcommand(1);
  int result = 0;

  // One variable serves the --content option of every subcommand here, which works because a
  // single subcommand runs per call. The play and shot callbacks copy it into their own options
  // once parsing has filled it.
  std::string content = "content";
  std::string script, traceFile, recordFile, expectFile, prefsFile;
  CLI::App* sim = app.add_subcommand("sim", "Run the game headless from a script; print a trace");
  sim->add_option("SCRIPT", script, "The script: one command a line (see docs/sim.md)")->required();
  sim->add_option("--trace", traceFile, "Write the trace (JSON lines) to FILE, not stdout");
  sim->add_option("--record", recordFile, "Write the input as a script that replays the run");
  sim->add_option("--expect", expectFile,
                  "Check the trace against FILE (JSON objects, one a line, matched in order)");
  sim->add_option("--content", content, "The content folder")->capture_default_str();
  sim->add_option("--prefs", prefsFile,
                  "Keep the preferences in FILE (written atomically, as the native game does), "
                  "not in memory");
  sim->callback(
      [&] { result = Sim(script, traceFile, recordFile, expectFile, content, prefsFile); });

  CLI::App* lint = app.add_subcommand("lint", "Check every scene of the build and every template");
  lint->add_option("--content", content, "The content folder")->capture_default_str();
  // A mode returns nothing when its option was not given, and an exit code when it did the work.
  // The lint callback reads this list by reference while parsing, so modes added further down
  // still count.
  std::vector<std::function<std::optional<int>()>> lintModes;  // the modules' options of lint
  bool screens = false, noText = false;
  lint->add_flag("--screens", screens,
                 "Open every level at the phone, tablet and desktop sizes after its opening: "
                 "report what is cut by the screen's edge or covered by UI, and text under "
                 "12 px and pieces to tap under 20 px across on the phones");
  lint->add_flag("--no-text", noText, "With --screens: leave the text heights out");
  // First in the list, so --screens is asked before any mode appended later. --no-text is read
  // only here and changes nothing without --screens.
  lintModes.push_back([&]() -> std::optional<int> {
    if (!screens) return std::nullopt;
    pieces::LayoutOptions options;
    options.text = !noText;
    return pieces::RunScreenLint(content, std::cout, std::cerr, options);
  });
  lint->callback([&] {
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as no folder and
    // ends with code 2.
    if (!std::filesystem::is_directory(content, ec)) {
      std::cerr << "pieces lint: no content folder at " << content << "\n";
      result = 2;
      return;
    }
    for (const auto& mode : lintModes)
      if (const std::optional<int> code = mode()) {
        // The first mode that answers replaces the ordinary lint and the modes after it, even when
        // its code is 0.
        result = *code;
        return;
      }
    result = pieces::RunLint(content, std::cout, std::cerr, pieces::GameLintChecks());
  });

  pieces::PlayOptions play;
  CLI::App* playCommand =
      app.add_subcommand("play", "Open the game in a window (--web: the browser version)");
  playCommand->add_flag("--web", play.web,
                        "Build the browser version and serve it on this machine");
  CLI::Option* portOption =
      playCommand
          ->add_option("--port", play.port,
                       "The port --web serves on (by default the next free one when it is taken)")
          ->capture_default_str();
  playCommand->add_option("--record", play.recordFile,
                          "Write the input as a sim script that replays to the same trace");
  playCommand->add_option("--frames", play.maxFrames, "Close the window after N frames");
  playCommand->add_option("--content", content, "The content folder")->capture_default_str();
  bool showTouches = false;
  CLI::Option* showTouchesFlag = playCommand->add_flag(
      "--show-touches", showTouches,
      "Show a hand where the finger touches (for recordings of play); stored as the "
      "ShowTouches setting for later runs too, --show-touches=false turns it off");
  bool markers = false;
  CLI::Option* markersFlag = playCommand->add_flag(
      "--markers", markers,
      "Draw a shape for its colour on every coloured piece (for players who tell colours "
      "apart badly); stored as the ColourBlindMarkers setting for later runs too, "
      "--markers=false turns it off");
  playCommand->callback([&] {
    play.content = content;
    // Counts uses on the command line, not the value. With 8080 taken, plain --web moves on to
    // 8081 if that is free, while an explicit --port 8080 is refused, though the number is the
    // same.
    play.portGiven = portOption->count() > 0;
    // The bool alone cannot tell an absent flag from a false one, so the count decides. No flag
    // leaves -1 and the stored setting stays; --show-touches gives 1 and --show-touches=false
    // gives 0. The markers flag works the same way.
    if (showTouchesFlag->count() > 0) play.showTouches = showTouches ? 1 : 0;
    if (markersFlag->count() > 0) play.markers = markers ? 1 : 0;
    result = pieces::RunPlay(play);
  });

  pieces::ShotOptions shot;
  CLI::App* shotCommand = app.add_subcommand("shot", "Render a scene to PNG without a display");
  // Required by the parser even with --script, although RunShot then never looks the scene up.
  shotCommand->add_option("SCENE", shot.scene, "A scene of the build: its index or its name")
      ->required();
  // Used only when a scene is loaded by SCENE; with --script the script itself decides how many
  // frames run.
  shotCommand->add_option("--frames", shot.frames, "Frames of 1/60 s run first")
      ->capture_default_str();
  shotCommand->add_option("--out", shot.out, "The PNG file to write")->required();
  shotCommand->add_option("--script", shot.script,
                          "A sim script run instead of loading SCENE (its last frame is shot)");
  // The exclamation mark makes --no-ui a negated name of the same flag, so it stores false in
  // shot.ui, which starts out true.
  shotCommand
      ->add_flag("--ui,!--no-ui", shot.ui,
                 "Draw the screen-space overlay (--no-ui: the scene alone)")
      ->capture_default_str();
  shotCommand
      ->add_option("--width", shot.width,
                   "Picture width in pixels (a script's own screen command wins)")
      ->capture_default_str();
  shotCommand
      ->add_option("--height", shot.height,
                   "Picture height in pixels (a script's own screen command wins)")
      ->capture_default_str();
  shotCommand->add_flag("--markers", shot.markers,
                        "Draw the colour-blind markers (the ColourBlindMarkers setting on)");
  shotCommand->add_option("--content", content, "The content folder")->capture_default_str();
  shotCommand->callback([&] {
    shot.content = content;
    result = pieces::RunShot(shot);
  });

  // The modules' own commands and options: `pieces tiles`, `pieces lint --solve`.
  pieces::CommandLine commandLine{app, *lint, content, result, lintModes};
  // Must run before app.parse, or the parser would reject the modules' commands and options as
  // unknown. A module without addCommands is skipped.
  for (const pieces::AuthoringModule* module : pieces::AuthoringModules())
    if (module->addCommands) module->addCommands(commandLine);
  pieces::AddRateOption(commandLine);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    // app.exit prints the help or the error message and returns 0 for help; the library's various
    // error codes all become 2, the code used above for usage faults.
    return code == 0 ? 0 : 2;  // help is not an error; every other fault is one of usage
  }
  // Set by the callback of the subcommand that ran during parsing.
  return result;
}
