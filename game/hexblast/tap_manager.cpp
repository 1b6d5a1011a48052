/*
 * Turns pointer presses and releases into play, and keeps the board list that cells reach through
 * TapManager::Instance. TapManager holds the pressed cell until the release, then starts a
 * transfer onto it and reports the tap to GameManagerBlast. The transfer later calls back into
 * RemoveTile for each giver it takes off the board and into ScanAgain at its end.
 * SelectTileManager keeps a selection of its own and acts on presses alone: one press selects, a
 * later one on a place sends the selection there.
 */
#include "game/hexblast/tap_manager.h"

#include <algorithm>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/shell/level_ui.h"

namespace pieces {
namespace {

constexpr const char* kSelectableTag = "Selectable";
constexpr const char* kGridsTag = "Grids";
constexpr float kMoveHeight = 0.25f;
constexpr float kMovePower = 2.0f;
constexpr float kMoveDuration = 0.25f;

}  // namespace

Ref<TapManager> TapManager::Instance;

void TapManager::Awake() {
  Instance = this;
}

void TapManager::Start() {
  mainCamera = Camera::Main(world());
  std::vector<HexaTile*> cells;
  world().scene().FindObjectsOfType(cells);
  // Cells that are inactive now are left out. AddTile passes over those that allTiles already
  // holds from scene data.
  for (HexaTile* cell : cells)
    if (cell->gameObject().activeInHierarchy()) AddTile(*cell);
}

void TapManager::Update() {
  const Input& input = world().input();
  // The press is handled before the release, so a tap that begins and ends within one frame still
  // finds its cell below.
  if (input.PointerWentDown()) {
    const auto hit = world().physics().PickAt(input.PointerPosition());
    if (hit && hit->gameObject->tag == kSelectableTag) selectedObject = hit->gameObject;
  }
  if (input.PointerWentUp()) {
    GameObject* cell = selectedObject.Get();
    selectedObject = nullptr;
    // Only a cell still on the board takes the tap: a "Selectable" object without a cell,
    // or a cell that left the board between the press and the release, is passed over.
    HexaTile* tile = cell ? cell->GetComponent<HexaTile>() : nullptr;
    if (tile && cell->activeInHierarchy()) {
      // StartBlast does nothing for a cell with an empty group or one that is blasting; the tap is
      // recorded and counted in either case.
      tile->StartBlast();
      if (GameManagerBlast* manager = GameManagerBlast::Instance.Get()) {
        manager->finalLastTile = cell;
        manager->UpdateMoves();
      }
    }
  }
}

// Direct neighbours are rebuilt at once, the rest of each group 0.5 s later. Each StartScan starts
// one routine, so the growth steps of one pass get consecutive ids and can share their queries;
// starting another routine inside this loop would split that run.
void TapManager::ScanAgain() {
  for (std::size_t i = 0; i < allTiles.size(); ++i) {
    HexaTile* cell = allTiles[i].Get();
    if (cell && cell->gameObject().activeSelf()) cell->StartScan();
  }
}

// Groups are joined in place, in list order: a cell late in the list copies from groups that
// earlier cells have already widened in this same pass.
void TapManager::StartScanAgainForNew() {
  for (std::size_t i = 0; i < allTiles.size(); ++i) {
    HexaTile* cell = allTiles[i].Get();
    if (cell && cell->gameObject().activeSelf()) cell->ConnectOthers();
  }
}

void TapManager::AddTile(HexaTile& tile) {
  // With 40 cells set from data and an empty set, the first call inserts 40 keys; the new cell
  // then makes both 41, and later calls skip the rebuild.
  if (listed_.size() != allTiles.size()) {
    listed_.clear();
    for (const Ref<HexaTile>& r : allTiles) listed_.insert(Key(r.id()));
  }
  if (listed_.insert(Key(tile.handle())).second) allTiles.emplace_back(&tile);
}

void TapManager::RemoveTile(const HexaTile& tile) {
  const std::size_t before = allTiles.size();
  std::erase_if(allTiles, [&tile](const Ref<HexaTile>& r) { return r.Get() == &tile; });
  // The key goes only when an entry went, which keeps both sizes in step; a cell that was not
  // listed changes nothing.
  if (allTiles.size() != before) listed_.erase(Key(tile.handle()));
}

void TapManager::Reflect(TypeBuilder<TapManager>& t) {
  t.Field("selectedObject", &TapManager::selectedObject).Field("allTiles", &TapManager::allTiles);
}

void SelectTileManager::Start() {
  mainCamera = Camera::Main(world());
}

void SelectTileManager::Update() {
  if (!world().input().PointerWentDown()) return;
  const auto hit = world().physics().PickAt(world().input().PointerPosition());
  if (!hit) return;
  GameObject& object = *hit->gameObject;
  if (selectedObject.Get() == &object)
    DeselectObject();
  else if (object.tag == kSelectableTag)
    SelectObject(object);

  // The selection here comes from an earlier press: an object selected just above carries the
  // other tag, and a deselected one leaves nothing to move.
  if (selectedObject && object.tag == kGridsTag) {
    Punch(object.transform());
    const glm::vec3 target = object.transform().Position() + glm::vec3(0.0f, kMoveHeight, 0.0f);
    world()
        .tweens()
        .Jump(selectedObject->transform(), target, kMovePower, 1, kMoveDuration)
        .OnComplete([self = Ref<SelectTileManager>(this)] {
          // The manager may be destroyed during the 0.25 s jump, so the callback holds a Ref and
          // asks it again instead of capturing this.
          SelectTileManager* manager = self.Get();
          if (!manager) return;
          // The selection of this moment: a cell selected during the move is the one that
          // rescans; none when it was deselected meanwhile.
          if (GameObject* moved = manager->selectedObject.Get())
            if (HexaTile* cell = moved->GetComponent<HexaTile>()) cell->StartScan();
          manager->selectedObject = nullptr;
        });
  }
}

void SelectTileManager::SelectObject(GameObject& object) {
  DeselectObject();
  selectedObject = &object;
  Punch(object.transform());
}

void SelectTileManager::DeselectObject() {
  selectedObject = nullptr;
}

void SelectTileManager::Reflect(TypeBuilder<SelectTileManager>& t) {
  t.Field("selectedObject", &SelectTileManager::selectedObject)
      .Field("secondSelectedObject", &SelectTileManager::secondSelectedObject);
}

void TileInfo::Reflect(TypeBuilder<TileInfo>& t) {
  t.Field("tileName", &TileInfo::tileName);
}

}  // namespace pieces
