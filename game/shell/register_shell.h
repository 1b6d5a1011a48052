#pragma once

namespace pieces {

// Registers the level flow, sound and presentation components for scene data.
void RegisterShellComponents();

}  // namespace pieces
