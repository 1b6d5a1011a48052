// The board of the hex stack connect game: a rectangular grid of places, each with a place
// marker and one stack drawn at random from the level's stack templates. The board is laid
// out in the XY plane and turned flat by rotating the two parents that hold the markers and
// the stacks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;

class GridGenerator final : public Component {
 public:
  static Ref<GridGenerator> Instance;

  Ref<GameObject> cubePrefab;  // the place marker template
  std::int32_t gridSizeX = 0;  // columns
  std::int32_t gridSizeY = 0;  // rows
  float gridScale = 0.0f;      // edge of one place; X and Z scale of a marker
  float yScales = 0.0f;        // Y scale of a marker
  float spacingX = 0.0f;
  float spacingY = 0.0f;
  std::vector<Ref<GameObject>> tilePrefabs;             // the stack templates, drawn uniformly
  bool disableSpehereView = false;                      // markers exist but are not drawn
  Ref<Transform> tileParent;                            // every stack is made as its child
  std::vector<std::vector<Ref<GameObject>>> tilesGrid;  // gridSizeX by gridSizeY entries
  std::vector<Ref<GameObject>> allTiles;                // the stacks on the board

  void Awake() override;
  void GenerateGrid();
  void DestroyTile(int x, int y);

  // Removes a stack from allTiles; false when it is not there.
  bool RemoveFromAllTiles(const GameObject* stack);

  static void Reflect(TypeBuilder<GridGenerator>& t);
};

}  // namespace pieces
