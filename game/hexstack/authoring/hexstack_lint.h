// Content checks for hex stack connect levels, run by the program's lint command.
#pragma once

#include <string>
#include <vector>

namespace pieces {

class Scene;

// Appends one line per problem of the scene's hex stack level data.
void LintHexStackScene(const Scene& scene, std::vector<std::string>& findings);

}  // namespace pieces
