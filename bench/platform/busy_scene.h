// The busy frame of the render benchmarks: about 200 meshes of every built-in shape with
// shadows, the showcase's UI and a few more labels.
#pragma once

#include "showcase_scene.h"

namespace pieces::bench {

inline void BuildBusyScene(World& world, test::SceneKit& kit) {
  // 8 bolts with 5 nuts each and 21 rows of 7 hex tiles, with the board and props: 202.
  test::BuildShowcase(world, kit, 8, 5, 20);
  GameObject* canvas = world.scene().FindByName("Canvas");
  for (int i = 0; i < 8; ++i)
    kit.AddText(
        "Score " + std::to_string(i), &canvas->transform(),
        {60.0f + 90.0f * static_cast<float>(i % 4), 260.0f - 30.0f * static_cast<float>(i / 4)},
        {80.0f, 28.0f}, std::to_string(1000 * (i + 1)), 20.0f, {0.15f, 0.15f, 0.2f, 1});
}

// The pieces a player moves in the busy scene, one of each kind: the top nut of the first
// bolt, a hex stack (three tiles of the last row piled onto a stack object) and a tile.
struct BusyPieces {
  GameObject* nut = nullptr;
  GameObject* stack = nullptr;
  GameObject* tile = nullptr;
};

inline BusyPieces PickBusyPieces(World& world) {
  Scene& scene = world.scene();
  BusyPieces pieces;
  pieces.nut = scene.FindByName("Nut 0.4");
  pieces.tile = scene.FindByName("Tile 0.3");
  GameObject* base = scene.FindByName("Tile 20.0");
  if (!pieces.nut || !pieces.tile || !base) return {};
  pieces.stack = scene.CreateGameObject("Stack");
  pieces.stack->transform().SetPosition(base->transform().Position());
  for (int i = 0; i < 3; ++i) {
    GameObject* tile = scene.FindByName("Tile 20." + std::to_string(i));
    tile->transform().SetParent(&pieces.stack->transform());
    tile->transform().SetLocalPosition({0.0f, 0.2f * static_cast<float>(i), 0.0f});
  }
  return pieces;
}

}  // namespace pieces::bench
