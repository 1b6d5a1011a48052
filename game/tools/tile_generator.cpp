/*
 * Rebuilds a hex board as live children of the generator object. The call without arguments takes
 * the tile and size from the fields and forwards them to the other GenerateGrid, which clears the
 * old children, asks LayoutHexTiles for world positions and has CreateTile make one copy for each.
 */
#include "game/tools/tile_generator.h"

#include <algorithm>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/render.h"

namespace pieces {

const Mesh* TileMesh(const GameObject& tile) {
  const MeshRenderer* renderer = tile.GetComponent<MeshRenderer>();
  if (!renderer || !renderer->mesh) renderer = tile.GetComponentInChildren<MeshRenderer>(true);
  return renderer ? renderer->mesh : nullptr;
}

void TileGenerator::GenerateGrid(const GameObject& t, Vector2Int size) {
  // Checked before anything is removed: a run that cannot lay out keeps the old board.
  const Mesh* mesh = TileMesh(t);
  if (!mesh) {
    Log::Error("TileGenerator: the tile \"" + t.name + "\" draws no mesh");
    return;
  }
  ClearGrid();
  const glm::vec3 extents = mesh->BoundsSize() * 0.5f;
  for (const TilePlacement& p : LayoutHexTiles(transform().Position(), extents, size))
    CreateTile(t, p.position, p.id);
}

void TileGenerator::GenerateGrid() {
  const GameObject* t = tile.Get();
  if (!t) {
    Log::Error("TileGenerator: no tile to lay out");
    return;
  }
  GenerateGrid(*t, gridsize);
}

void TileGenerator::ClearGrid() {
  Transform& self = transform();
  int i = self.ChildCount();
  // With three children i runs 2, 1, 0 and the last child goes first. If a removal does not lower
  // the count, i falls below it and the loop stops instead of spinning. The clamp keeps the index
  // valid when more than one child vanished.
  while (self.ChildCount() > 0 && i >= self.ChildCount()) {
    --i;
    const int index = std::clamp(i, 0, self.ChildCount() - 1);
    world().DestroyImmediate(&self.GetChild(index)->gameObject());
  }
}

void TileGenerator::CreateTile(const GameObject& t, const glm::vec3& pos, Vector2Int id) {
  GameObject* copy = world().Instantiate(t, &transform());
  if (!copy) return;  // the copy destroyed itself as it woke
  copy->transform().SetPosition(pos);
  copy->transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  copy->name = TileName(id);
  Log::Info(kCreatedTileLine);
}

void TileGenerator::Reflect(TypeBuilder<TileGenerator>& t) {
  t.Field("tile", &TileGenerator::tile).Field("gridsize", &TileGenerator::gridsize);
  // The cast picks the overload without arguments, as the bare name is ambiguous.
  t.Operation("GenerateGrid", static_cast<void (TileGenerator::*)()>(&TileGenerator::GenerateGrid));
}

void RegisterToolsComponents() {
  ComponentRegistry::Register<TileGenerator>("TileGenerator");
}

}  // namespace pieces
