#pragma once

namespace pieces {

// Registers the shelf sort components for scene data.
void RegisterShelfSortComponents();

}  // namespace pieces
