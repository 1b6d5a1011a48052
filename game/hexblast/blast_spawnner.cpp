/*
 * Fills the board from a weighted table and tops it up after blasts. Awake seeds the generator and
 * turns the chances into running sums, which the draws in Start and in later refills read. Both
 * paths build the cell in CreateCell and then hand it to TapManager through Register. A refill
 * also punches the cell and schedules a delayed rescan.
 */
#include "game/hexblast/blast_spawnner.h"

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"
#include "game/shell/level_ui.h"

namespace pieces {
namespace {

constexpr float kCellHeight = 0.35f;  // world Y of every new cell
constexpr double kRescanDelay = 0.5;

}  // namespace

Ref<BlastSpawnner> BlastSpawnner::Instance;

void Enemy::Reflect(TypeBuilder<Enemy>& t) {
  t.Field("Name", &Enemy::Name)
      .Field("Prefab", &Enemy::Prefab)
      .Field("Chance", &Enemy::Chance)
      .Field("_weight", &Enemy::_weight);
}

void BlastSpawnner::Awake() {
  Instance = this;
  // The draw follows the world's random numbers: a run seeded by `pieces sim` (or by the
  // soak bot) lays out and refills the same board every time, while play, whose world is
  // seeded from the clock, still differs from run to run.
  rand.Seed(world().random().NextU64());
  CalculateWeights();
}

// Stores running sums: chances 100, 50, 50 become _weight 100, 150, 200 with a total of 200. Draws
// read only these sums, so a later change to enemies or a Chance has no effect until this runs
// again.
void BlastSpawnner::CalculateWeights() {
  accumulatedWeights = 0.0;
  for (Enemy& row : enemies) {
    accumulatedWeights += static_cast<double>(row.Chance);
    row._weight = accumulatedWeights;
  }
}

// With sums 100, 150, 200, u = 0.6 gives r = 120 and picks row 1. A value right on a boundary goes
// to the earlier row: u = 0.5 gives 100, row 0.
int BlastSpawnner::IndexForValue(double u) const {
  if (enemies.empty()) return -1;
  const double r = u * accumulatedWeights;
  for (std::size_t i = 0; i < enemies.size(); ++i)
    if (enemies[i]._weight >= r) return static_cast<int>(i);
  return 0;
}

int BlastSpawnner::GetRandomEnemyIndex() {
  return IndexForValue(rand.Value());
}

void BlastSpawnner::Start() {
  if (gridParent)
    for (Transform* child : gridParent->Children()) grids.emplace_back(child);
  for (std::size_t i = 0; i < grids.size(); ++i)
    if (const Transform* place = grids[i].Get()) SpawnRandomEnemy(place->Position());
}

GameObject* BlastSpawnner::CreateCell(const glm::vec3& position) {
  const int index = GetRandomEnemyIndex();
  // An empty table, or a row without a template, has no cell to give.
  if (index < 0) {
    Log::Error("BlastSpawnner: the spawn table is empty, no cell is created");
    return nullptr;
  }
  const GameObject* prefab = enemies[static_cast<std::size_t>(index)].Prefab.Get();
  if (!prefab) {
    Log::Error("BlastSpawnner: spawn table row " + std::to_string(index) + " has no Prefab");
    return nullptr;
  }
  GameObject* cell = world().Instantiate(*prefab, spawnTileParent.Get());
  if (!cell) return nullptr;  // the copy destroyed itself as it woke
  Transform& t = cell->transform();
  // Only x and z come from the caller, so a refill at (2, 1.4, 3) lands at (2, 0.35, 3).
  t.SetPosition(glm::vec3(position.x, kCellHeight, position.z));
  // glm::quat takes w first, so this is the identity rotation.
  t.SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  return cell;
}

void BlastSpawnner::Register(GameObject& cell) {
  if (TapManager* taps = TapManager::Instance.Get())
    if (HexaTile* tile = cell.GetComponent<HexaTile>()) taps->AddTile(*tile);
}

void BlastSpawnner::SpawnRandomEnemy(const glm::vec3& position) {
  if (GameObject* cell = CreateCell(position)) Register(*cell);
}

void BlastSpawnner::Refill(const glm::vec3& position) {
  GameObject* cell = CreateCell(position);
  if (!cell) return;
  Punch(cell->transform());
  Register(*cell);
  // Each refilled cell starts its own routine, so three places refilled together lead to three
  // rescans.
  world().routines().Start(*this, StartAddingAgain());
}

Routine BlastSpawnner::StartAddingAgain() {
  co_await Wait(kRescanDelay);
  // Looked up after the wait, since the manager may have gone in the meantime.
  if (TapManager* taps = TapManager::Instance.Get()) taps->ScanAgain();
}

void BlastSpawnner::SpawnNewTile() {
  GameManagerBlast* manager = GameManagerBlast::Instance.Get();
  if (!manager) return;
  for (std::size_t i = 0; i < manager->tileDestory.size(); ++i)
    if (const Transform* place = manager->tileDestory[i].Get()) Refill(place->Position());
  // Emptied so that the next call does not fill the same places twice.
  manager->tileDestory.clear();
}

// Reads only the position, so a blasted cell that is already inactive still serves.
void BlastSpawnner::SpawnNewSingleTile(const GameObject& lastTile) {
  Refill(lastTile.transform().Position());
}

void BlastSpawnner::Reflect(TypeBuilder<BlastSpawnner>& t) {
  t.Field("grids", &BlastSpawnner::grids)
      .Field("gridParent", &BlastSpawnner::gridParent)
      .Field("prefabsToSpawn", &BlastSpawnner::prefabsToSpawn)
      .Field("spawnTileParent", &BlastSpawnner::spawnTileParent)
      .Field("enemies", &BlastSpawnner::enemies)
      .Field("accumulatedWeights", &BlastSpawnner::accumulatedWeights);
}

}  // namespace pieces
