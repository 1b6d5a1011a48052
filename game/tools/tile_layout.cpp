/*
 * Computes positions and names for a hex board from plain numbers, touching neither scene nor
 * file.
 */
#include "game/tools/tile_layout.h"

#include <cmath>

namespace pieces {

glm::vec2 DetermineTileSize(const glm::vec3& extents) {
  return glm::vec2(2.0f * extents.x * 0.75f, 2.0f * extents.z);
}

float OffsetUnevenRow(float x, float y) {
  return std::fmod(x, 2.0f) == 0.0f ? y * 0.5f : 0.0f;
}

std::vector<TilePlacement> LayoutHexTiles(const glm::vec3& origin, const glm::vec3& extents,
                                          Vector2Int gridsize) {
  std::vector<TilePlacement> tiles;
  if (gridsize.x <= 0 || gridsize.y <= 0) return tiles;
  // Widened before multiplying, so the product is not computed in int.
  tiles.reserve(static_cast<std::size_t>(gridsize.x) * static_cast<std::size_t>(gridsize.y));
  const glm::vec2 step = DetermineTileSize(extents);
  for (int x = 0; x < gridsize.x; ++x) {
    for (int y = 0; y < gridsize.y; ++y) {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      // With extents of 1 along X and 0.9 along Z the step is (1.5, 1.8). From a zero origin, tile
      // (1, 0) lies at x 1.5, z 0 and tile (2, 1) at x 3, z 1.8 + 0.9 = 2.7.
      const glm::vec3 position(origin.x + step.x * fx, origin.y,
                               origin.z + step.y * fy + OffsetUnevenRow(fx, step.y));
      tiles.push_back({position, {x, y}});
    }
  }
  return tiles;
}

std::string TileName(Vector2Int id) {
  return "Tile (" + std::to_string(id.x) + ", " + std::to_string(id.y) + ")";
}

}  // namespace pieces
