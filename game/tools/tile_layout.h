// The hex tile layout shared by the TileGenerator component and the `pieces tiles` command:
// columns along X, rows along Z, every even column shifted half a row along +Z, the
// spacing of flat-topped hexagons taken from the tile mesh's bounds.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace pieces {

// An integer pair: a grid size (columns x, rows y) or a tile's grid coordinates.
struct Vector2Int {
  int x = 0;
  int y = 0;
  template <class C>
  static void Reflect(C& t) {
    t.Field("x", &Vector2Int::x).Field("y", &Vector2Int::y);
  }
};

struct TilePlacement {
  glm::vec3 position;  // world position
  Vector2Int id;       // column, row
};

// The step between tiles for mesh extents (half sizes): three quarters of the width along
// X between columns, the full depth along Z between rows.
glm::vec2 DetermineTileSize(const glm::vec3& extents);
// The Z shift of column x for a row step of y: half a step for even columns, else 0.
float OffsetUnevenRow(float x, float y);
// Every tile of a gridsize layout around origin (the generator's world position), column
// by column and row by row within each column: the order in which they are created.
std::vector<TilePlacement> LayoutHexTiles(const glm::vec3& origin, const glm::vec3& extents,
                                          Vector2Int gridsize);
// "Tile (3, 4)" for column 3, row 4.
std::string TileName(Vector2Int id);

// The line logged for each tile made.
inline constexpr const char* kCreatedTileLine = "Created a tile!";

}  // namespace pieces
