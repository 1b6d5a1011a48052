// Content checks for hex blast levels, run by `pieces lint` on every scene that holds a
// BlastSpawnner: the spawn table can give a cell, and the reach of each cell template joins
// the neighbouring cells of the level's spawn points and no farther ones.
#pragma once

namespace pieces {

class LintReport;
class Scene;

// The findings about the hex blast level data of the scene; none without a BlastSpawnner.
void CheckHexBlastLevel(const Scene& scene, LintReport& report);

}  // namespace pieces
