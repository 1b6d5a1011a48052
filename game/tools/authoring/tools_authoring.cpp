// The tools module's authoring part in the module list (game/modules.h): `pieces tiles`.
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "game/authoring_module.h"
#include "game/tools/authoring/tiles_command.h"

namespace pieces::tools {

namespace {

// The targets that the command line parser writes option values into.
struct TilesArguments {
  std::string scene, generator, tileTemplate;
  int width = 0, height = 0;
};

void AddCommands(CommandLine& commandLine) {
  // Parsing happens after this function has returned, so the values cannot live on its stack. The
  // callback's copy of the pointer keeps them alive.
  auto args = std::make_shared<TilesArguments>();
  CLI::App* tiles = commandLine.app.add_subcommand(
      "tiles", "Lay out a hex board: run a scene's TileGenerator and write the scene back");
  tiles
      ->add_option("SCENE", args->scene,
                   "The scene file inside the content folder (scenes/hexblast01.json)")
      ->required();
  tiles->add_option("GENERATOR", args->generator, "The generator object's path (Board/Grid)")
      ->required();
  tiles->add_option("--template", args->tileTemplate, "The tile template (HexBlastGrid)")
      ->required();
  tiles->add_option("--width", args->width, "Columns along X")->required();
  tiles->add_option("--height", args->height, "Rows along Z")->required();
  // Bound to the shared command line state and not to args. It is optional, and its current value
  // appears as the default in the help.
  tiles->add_option("--content", commandLine.content, "The content folder")->capture_default_str();
  // Runs during parsing when the subcommand was given. It holds references into commandLine, which
  // must therefore outlive the parse; the exit code is handed back through result.
  tiles->callback([args, &content = commandLine.content, &result = commandLine.result] {
    result = RunTilesCommand(content, args->scene, args->generator, args->tileTemplate, args->width,
                             args->height, std::cout);
  });
}

}  // namespace

const AuthoringModule kAuthoring{"tools", {}, AddCommands};

}  // namespace pieces::tools
