// The pieces program: one subcommand for each way of running the games.
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "app/sim.h"
#include "game/register_games.h"

namespace {

int Sim(const std::string& scriptFile, const std::string& traceFile, const std::string& recordFile,
        const std::string& expectFile, const std::string& content) {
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
    expectText = t.str();
  }
  std::ofstream traceOut;
  std::ofstream recordOut;
  pieces::SimOptions options;
  options.content = content;
  options.trace = &std::cout;
  if (!traceFile.empty()) {
    traceOut.open(traceFile, std::ios::binary);
    if (!traceOut) {
      std::cerr << "pieces sim: cannot write the trace " << traceFile << "\n";
      return 2;
    }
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

// A subcommand that another build provides.
void Placeholder(CLI::App& app, const char* name, const char* what, int& result) {
  CLI::App* sub = app.add_subcommand(name, what);
  sub->allow_extras();
  sub->callback([name, &result] {
    std::cout << "pieces " << name << ": not available in this build\n";
    result = 2;
  });
}

}  // namespace

int main(int argc, char** argv) {
  pieces::RegisterGameComponents();

  CLI::App app{"pieces: small one-finger 3D puzzle games"};
  app.require_subcommand(1);
  int result = 0;

  std::string content = "content";
  std::string script, traceFile, recordFile, expectFile;
  CLI::App* sim = app.add_subcommand("sim", "Run the game headless from a script; print a trace");
  sim->add_option("SCRIPT", script, "The script: one command a line (see docs/sim.md)")->required();
  sim->add_option("--trace", traceFile, "Write the trace (JSON lines) to FILE, not stdout");
  sim->add_option("--record", recordFile, "Write the input as a script that replays the run");
  sim->add_option("--expect", expectFile,
                  "Check the trace against FILE (JSON objects, one a line, matched in order)");
  sim->add_option("--content", content, "The content folder")->capture_default_str();
  sim->callback([&] { result = Sim(script, traceFile, recordFile, expectFile, content); });

  CLI::App* lint = app.add_subcommand("lint", "Check every scene of the build and every template");
  lint->add_option("--content", content, "The content folder")->capture_default_str();
  lint->callback([&] {
    std::error_code ec;
    if (!std::filesystem::is_directory(content, ec)) {
      std::cerr << "pieces lint: no content folder at " << content << "\n";
      result = 2;
      return;
    }
    result = pieces::RunLint(content, std::cout, std::cerr);
  });

  Placeholder(app, "play", "Open the game in a window (--web: the browser version)", result);
  Placeholder(app, "shot", "Render a scene to PNG without a display", result);
  Placeholder(app, "tiles", "The hex tile layout tool for authors", result);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;  // help is not an error; every other fault is one of usage
  }
  return result;
}
