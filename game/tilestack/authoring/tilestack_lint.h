// Content checks for tile stack levels, run by `pieces lint` on every scene that holds a
// StackManager or an InputManager: every stack position has a slot and starts free or
// occupied as its tiles say, and every tile the player can pick has a kind.
#pragma once

namespace pieces {

class LintReport;
class Scene;

// The findings about the tile stack level data of the scene; none for other games.
void CheckTileStackLevel(const Scene& scene, LintReport& report);

}  // namespace pieces
