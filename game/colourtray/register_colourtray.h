#pragma once

namespace pieces {

// Registers the colour tray component for scene data.
void RegisterColourTrayComponents();

}  // namespace pieces
