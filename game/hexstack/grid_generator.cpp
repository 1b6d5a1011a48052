/*
 * Builds the board when the component wakes: for each place a marker and a randomly drawn stack,
 * laid out upright and then turned flat through their parents. The stacks are collected in
 * allTiles, which MatchingManager extends with refills and shortens as stacks are emptied, and
 * which the win reveal walks to shrink them. The layout formula, the x-major order and the single
 * draw per place are repeated by the lint model, so a change here has to be made there too.
 */
#include "game/hexstack/grid_generator.h"

#include <algorithm>
#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"

namespace pieces {

Ref<GridGenerator> GridGenerator::Instance;

// The grid must exist before the turns, because GenerateGrid places everything by world position
// in the XY plane and the turns carry the children along.
void GridGenerator::Awake() {
  Instance = this;
  GenerateGrid();
  // The board was laid out upright in the XY plane; turning both parents lays it flat.
  transform().SetRotation(EulerToQuat({-90.0f, 0.0f, 0.0f}));
  // The parents turn in opposite directions. If both start unrotated at the origin, row y lands at
  // opposite signs of Z for markers and stacks; as the rows are centred on zero, both still cover
  // the same places.
  if (Transform* parent = tileParent.Get()) parent->SetRotation(EulerToQuat({90.0f, 0.0f, 0.0f}));
}

void GridGenerator::GenerateGrid() {
  const glm::quat markerRotation = EulerToQuat({90.0f, 0.0f, 0.0f});
  // Opposite to the later turn of tileParent: with a parent that starts unrotated the two cancel,
  // leaving the identity rotation that MatchingManager gives its refills.
  const glm::quat stackRotation = EulerToQuat({-90.0f, 0.0f, 0.0f});
  const int nx = gridSizeX;
  const int ny = gridSizeY;

  // Sizes are clamped before the cast, since a negative one would become a huge unsigned count.
  tilesGrid.assign(static_cast<std::size_t>(std::max(nx, 0)),
                   std::vector<Ref<GameObject>>(static_cast<std::size_t>(std::max(ny, 0))));
  if (nx < 1) return;

  const float g = gridScale;
  // The outer edges carry no spacing, so the grid is centred on the origin: 3 columns of edge 1
  // and spacing 0.5 give a width of 4 and a first centre at -1.5.
  const float width = (g + spacingX) * static_cast<float>(nx) - spacingX;
  const float height = (g + spacingY) * static_cast<float>(ny) - spacingY;
  const glm::vec2 first(-width / 2.0f + g / 2.0f, -height / 2.0f + g / 2.0f);

  // Reported once, ahead of the loop; stacks are still made without markers, and markers without
  // stacks.
  GameObject* marker = cubePrefab.Get();
  if (!marker) Log::Error("GridGenerator: cubePrefab is not set, so the board gets no markers");
  if (tilePrefabs.empty() && ny > 0)
    Log::Error("GridGenerator: tilePrefabs is empty, so the board gets no stacks");

  for (int x = 0; x < nx; ++x) {
    for (int y = 0; y < ny; ++y) {
      const glm::vec3 place(first.x + (g + spacingX) * static_cast<float>(x),
                            first.y + (g + spacingY) * static_cast<float>(y), 0.0f);

      // Instantiate gives nullptr when the copy destroyed itself as it woke.
      if (GameObject* cube = marker ? world().Instantiate(*marker, &transform()) : nullptr) {
        Transform& t = cube->transform();
        t.SetPosition(place);
        t.SetRotation(markerRotation);
        t.SetLocalScale({g, yScales, g});
        cube->name = "Grid " + std::to_string(x) + "," + std::to_string(y);
        if (disableSpehereView)
          if (auto* view = cube->GetComponentInChildren<MeshRenderer>(true))
            view->SetEnabled(false);
      }

      if (tilePrefabs.empty()) continue;
      // Drawn before the entry is checked, so an unset template uses up its draw and leaves the
      // place empty.
      const int k = world().random().Range(0, static_cast<int>(tilePrefabs.size()));
      GameObject* stackTemplate = tilePrefabs[static_cast<std::size_t>(k)].Get();
      if (!stackTemplate) {
        Log::Error("GridGenerator: tilePrefabs[" + std::to_string(k) + "] is not set, so place " +
                   std::to_string(x) + "," + std::to_string(y) + " gets no stack");
        continue;
      }
      GameObject* stack = world().Instantiate(*stackTemplate, tileParent.Get());
      if (!stack) continue;
      Transform& s = stack->transform();
      s.SetPosition(place);
      s.SetRotation(stackRotation);
      // Every stack grows in from nothing, all together. A touch during the grow-in punches
      // the stack from the size it had then, and a punch that outlasts the grow-in would
      // settle there, short of full size: when the grow-in ends, so do the stack's other
      // tweens, and the stack stands at full size.
      s.SetLocalScale(glm::vec3(0.0f));
      TweenSystem& tweens = world().tweens();
      tweens.NewSequence()
          .Append(tweens.Scale(s, glm::vec3(1.0f), 0.5f))
          .OnComplete([grown = Ref<Transform>(&s)] {
            // The stack may have been destroyed during the half second of growth.
            Transform* t = grown.Get();
            if (!t) return;
            // The rewind comes first because it can put back the size a punch started from; the
            // full size is then set over it.
            t->world().tweens().Rewind(*t);
            t->SetLocalScale(glm::vec3(1.0f));
          });
      // Places that got no stack leave no entry, so an index in this list is not a place number.
      allTiles.push_back(stack);
    }
  }
}

// Coordinates outside the grid are ignored, and the entry is emptied so that a repeated call does
// nothing.
void GridGenerator::DestroyTile(int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(tilesGrid.size())) return;
  auto& column = tilesGrid[static_cast<std::size_t>(x)];
  if (y >= static_cast<int>(column.size())) return;
  Ref<GameObject>& entry = column[static_cast<std::size_t>(y)];
  if (GameObject* tile = entry.Get()) world().Destroy(tile);
  entry = nullptr;
}

// Drops only the list entry and keeps the order of the rest; the object itself stays, and the
// caller deactivates it. A null stack would match the first entry whose object is gone.
bool GridGenerator::RemoveFromAllTiles(const GameObject* stack) {
  const auto it = std::find_if(allTiles.begin(), allTiles.end(),
                               [&](const Ref<GameObject>& r) { return r.Get() == stack; });
  if (it == allTiles.end()) return false;
  allTiles.erase(it);
  return true;
}

void GridGenerator::Reflect(TypeBuilder<GridGenerator>& t) {
  t.Field("cubePrefab", &GridGenerator::cubePrefab)
      .Field("gridSizeX", &GridGenerator::gridSizeX)
      .Field("gridSizeY", &GridGenerator::gridSizeY)
      .Field("gridScale", &GridGenerator::gridScale)
      .Field("yScales", &GridGenerator::yScales)
      .Field("spacingX", &GridGenerator::spacingX)
      .Field("spacingY", &GridGenerator::spacingY)
      .Field("tilePrefabs", &GridGenerator::tilePrefabs)
      .Field("disableSpehereView", &GridGenerator::disableSpehereView)
      .Field("tileParent", &GridGenerator::tileParent)
      .Field("tilesGrid", &GridGenerator::tilesGrid)
      .Field("allTiles", &GridGenerator::allTiles);
}

}  // namespace pieces
