// `pieces lint --rate`: the measured figures of every level of the build. Each module that
// can rate its levels does so with its own rules (the solver, the players of
// game/NAME/authoring/); the level generators of scripts/content/ read these lines to
// choose their levels and to write docs/levels.md.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "game/authoring_module.h"

namespace pieces {

namespace {

int RateBuild(const std::string& content, std::ostream& out, std::ostream& err) {
  World world;
  ContentStore store(world, content);
  std::vector<std::string> scenes;
  std::vector<std::string> problems;
  if (!store.ReadBuildList(scenes, problems)) {
    for (const std::string& p : problems) err << p << "\n";
    return 1;
  }
  int status = 0;
  for (const std::string& file : scenes) {
    Scene scene(world, file, -1);
    problems.clear();
    if (!store.BuildScene(file, scene, problems)) {
      for (const std::string& p : problems) err << p << "\n";
      status = 1;
      continue;
    }
    LevelRating rating;
    for (const AuthoringModule* module : AuthoringModules())
      if (module->rateLevel && module->rateLevel(scene, rating)) break;
    if (rating.game.empty()) continue;  // a scene no game rates, such as a menu
    out << file << " " << rating.game << " " << rating.figures.dump() << "\n" << std::flush;
  }
  return status;
}

}  // namespace

void AddRateOption(CommandLine& commandLine) {
  auto rate = std::make_shared<bool>(false);
  commandLine.lint.add_flag("--rate", *rate,
                            "Print the measured figures of every level of the build instead of "
                            "the checks: one line each, the scene file, its game and a JSON "
                            "object of figures (docs/levels.md)");
  commandLine.lintModes.push_back([rate, &content = commandLine.content]() -> std::optional<int> {
    if (!*rate) return std::nullopt;
    return RateBuild(content, std::cout, std::cerr);
  });
}

}  // namespace pieces
