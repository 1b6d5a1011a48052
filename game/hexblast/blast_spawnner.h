// Creates every cell of the hex blast board: one at each spawn point before the first
// frame, and a new one wherever a cell has left the board. Each new cell is a copy of a
// cell template drawn by weighted chance from the spawn table.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/time/random.h"
#include "engine/time/routine.h"

namespace pieces {

template <class C>
class TypeBuilder;

// One row of the spawn table.
struct Enemy {
  std::string Name;  // for the editor only
  Ref<GameObject> Prefab;
  float Chance = 100.0f;  // the row's relative weight
  double _weight = 0.0;   // the sum of Chance of this row and every row before it
  static void Reflect(TypeBuilder<Enemy>& t);
};

class BlastSpawnner final : public Component {
 public:
  static Ref<BlastSpawnner> Instance;

  // The spawn points; the children of gridParent are added before the first frame.
  std::vector<Ref<Transform>> grids;
  Ref<Transform> gridParent;
  std::vector<Ref<GameObject>> prefabsToSpawn;
  // The parent of every cell the spawner creates.
  Ref<Transform> spawnTileParent;
  std::vector<Enemy> enemies;
  double accumulatedWeights = 0.0;
  // Uniform doubles in [0, 1) for the draw; seeded from the world's random numbers on
  // creation, so it differs between runs as they do.
  Random rand;

  void Awake() override;
  void Start() override;

  // A new cell at every place in GameManagerBlast's tileDestory, which is then emptied.
  void SpawnNewTile();
  // A new cell at the place of lastTile.
  void SpawnNewSingleTile(const GameObject& lastTile);

  // The row that a uniform value u in [0, 1) draws: the first whose cumulative weight
  // reaches u times the total; 0 when none does; -1 when the table is empty.
  int IndexForValue(double u) const;

  static void Reflect(TypeBuilder<BlastSpawnner>& t);

 private:
  void CalculateWeights();
  int GetRandomEnemyIndex();
  void SpawnRandomEnemy(const glm::vec3& position);
  // A copy of a drawn row's template at position, at the cells' height, without rotation.
  GameObject* CreateCell(const glm::vec3& position);
  void Register(GameObject& cell);
  // A new cell that pops in, with a rescan of the board 0.5 s later.
  void Refill(const glm::vec3& position);
  Routine StartAddingAgain();
};

}  // namespace pieces
