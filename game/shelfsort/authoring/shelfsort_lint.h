// Content checks for shelf sort levels, run by `pieces lint` on every scene that holds a
// SelectManager: every shelf has the places a transfer fills, and a tap on the background
// can put lifted pieces back down.
#pragma once

namespace pieces {

class LintReport;
class Scene;

// The findings about the shelf sort level data of the scene; none for other games.
void CheckShelfSortLevel(const Scene& scene, LintReport& report);

}  // namespace pieces
