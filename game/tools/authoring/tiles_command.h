// `pieces tiles`: the hex tile layout of TileGenerator, run on a scene file by an author.
// An authoring command: part of the native program, never of the browser build.
#pragma once

#include <iosfwd>
#include <string>

namespace pieces {

// Lays out a hex board in a scene file, as TileGenerator.GenerateGrid does in a scene:
//   contentDir     the content folder ("content"), holding scenes/ and templates/;
//   sceneFile      the scene file, a path inside contentDir ("scenes/hexblast01.json");
//   generatorPath  the generator object, by the names from the scene's roots
//                  ("Board/Grid"); it must carry a TileGenerator component;
//   templateName   the tile template, by name ("HexBlastGrid" is templates/HexBlastGrid.json);
//                  the layout steps come from the bounds of the built-in mesh it draws;
//   width, height  the grid size: columns along X and rows along Z (0 or less: no tile).
// The generator's children in the file are replaced by instances of the template named
// "Tile (x, y)", placed relative to the generator's world position with no world rotation;
// the rest of the file keeps its content and key order. Logs "Created a tile!" for every
// tile and one "error: ..." line for a problem, on log. Nothing is written unless the whole
// layout succeeds. Returns 0 on success, 1 on any problem.
int RunTilesCommand(const std::string& contentDir, const std::string& sceneFile,
                    const std::string& generatorPath, const std::string& templateName, int width,
                    int height, std::ostream& log);

}  // namespace pieces
