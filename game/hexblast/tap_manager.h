// The player's input in the hex blast game: a tap on a cell makes it the receiver of a
// transfer, records it for the blast check and counts a move. TapManager also keeps the
// list of every cell on the board. SelectTileManager is the optional swap input: select a
// cell, then press a place tagged "Grids" to make the cell jump there.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;
class HexaTile;

class TapManager final : public Component {
 public:
  static Ref<TapManager> Instance;

  // The cell pressed last, until the release.
  Ref<GameObject> selectedObject;
  // Every cell on the board, each once.
  std::vector<Ref<HexaTile>> allTiles;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Every active cell rescans its group.
  void ScanAgain();
  // Every active cell joins its members' groups into its own.
  void StartScanAgainForNew();

  // Lists a cell unless it is listed already.
  void AddTile(HexaTile& tile);
  void RemoveTile(const HexaTile& tile);

  static void Reflect(TypeBuilder<TapManager>& t);

 private:
  static std::uint64_t Key(HandleId id) {
    return (static_cast<std::uint64_t>(id.index) << 32) | id.generation;
  }
  Ref<Camera> mainCamera;
  // The handles in allTiles, so that listing a cell is not a search of the whole board. Made
  // again from allTiles whenever the two differ in size (allTiles was set from data, or
  // copied with the component).
  std::unordered_set<std::uint64_t> listed_;
};

class SelectTileManager final : public Component {
 public:
  Ref<GameObject> selectedObject;
  Ref<GameObject> secondSelectedObject;

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<SelectTileManager>& t);

 private:
  void SelectObject(GameObject& object);
  void DeselectObject();
  Ref<Camera> mainCamera;
};

// The name of a tile kind for the editor; nothing reads it.
class TileInfo final : public Component {
 public:
  std::string tileName;
  static void Reflect(TypeBuilder<TileInfo>& t);
};

}  // namespace pieces
