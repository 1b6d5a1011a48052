// Content checks for colour tray levels, run by `pieces lint` on every scene that holds a
// SelectObjects: the tray has a slot for each of the objects it takes.
#pragma once

namespace pieces {

class LintReport;
class Scene;

// The findings about the colour tray level data of the scene; none for other games.
void CheckColourTrayLevel(const Scene& scene, LintReport& report);

}  // namespace pieces
