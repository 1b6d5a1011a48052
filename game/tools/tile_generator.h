// An authoring tool for hex boards: removes every child of the generator and lays out fresh
// copies of one tile template in hex columns, each named by its grid coordinates. Nothing
// in play calls it.
#pragma once

#include "engine/core/object.h"
#include "game/tools/tile_layout.h"

namespace pieces {

template <class C>
class TypeBuilder;
struct Mesh;

class TileGenerator final : public Component {
 public:
  // What the editor control passes to GenerateGrid: the tile template and the size.
  Ref<GameObject> tile;
  Vector2Int gridsize;

  // Clears the generator and lays out gridsize.x columns of gridsize.y copies of tile.
  void GenerateGrid(const GameObject& tile, Vector2Int gridsize);
  // The editor control: GenerateGrid with the fields above.
  void GenerateGrid();

  static void Reflect(TypeBuilder<TileGenerator>& t);

 private:
  void ClearGrid();
  void CreateTile(const GameObject& t, const glm::vec3& pos, Vector2Int id);
};

// The mesh that a tile template draws: its root's, else the first found below it.
const Mesh* TileMesh(const GameObject& tile);

void RegisterToolsComponents();

}  // namespace pieces
