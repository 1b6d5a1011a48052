// The bolt sort game's authoring part in the module list (game/modules.h): the level
// checks of `pieces lint`, and `pieces lint --solve FILE`.
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "game/authoring_module.h"
#include "game/boltsort/authoring/boltsort_lint.h"

namespace pieces::boltsort {

bool RateLevel(const Scene& scene, LevelRating& out);  // bolt_rating.cpp

namespace {

void AddCommands(CommandLine& commandLine) {
  auto solveFile = std::make_shared<std::string>();
  commandLine.lint.add_option("--solve", *solveFile,
                              "Print a winning tap order (nut paths, one a line) of a bolt sort "
                              "scene file (scenes/bolt01.json)");
  commandLine.lintModes.push_back(
      [solveFile, &content = commandLine.content]() -> std::optional<int> {
        if (solveFile->empty()) return std::nullopt;
        return PrintBoltSortSolution(content, *solveFile, std::cout, std::cerr);
      });
}

}  // namespace

const AuthoringModule kAuthoring{"boltsort", {CheckBoltSortLevel}, AddCommands, RateLevel};

}  // namespace pieces::boltsort
