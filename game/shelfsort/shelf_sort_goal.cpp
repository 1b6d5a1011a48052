/*
 * Start takes one snapshot of the scene's shelves and their pieces and settles the transfer
 * budget; LateUpdate then tests the board until it is sorted and still. The snapshot is held as
 * handles that are resolved again on each test, so an object that is gone by then is skipped. A
 * win switches off the SelectManager and goes to BoltSortGameManager.
 */
#include "game/shelfsort/shelf_sort_goal.h"

#include <algorithm>
#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "game/shelfsort/shelf_sort.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/stars.h"

namespace pieces {

bool ShelfSortGoal::Sorted(const std::vector<Shelfs*>& shelves) {
  std::vector<std::string> kinds;
  for (const Shelfs* shelf : shelves) {
    const Origami* first = nullptr;
    for (const Ref<Origami>& entry : shelf->origamis) {
      const Origami* piece = entry.Get();
      if (!piece) continue;
      if (!first) first = piece;
      if (piece->objName != first->objName) return false;
    }
    // A shelf with no live piece claims no kind, so empty shelves do not hold up a win.
    if (!first) continue;
    if (std::find(kinds.begin(), kinds.end(), first->objName) != kinds.end()) return false;
    kinds.push_back(first->objName);
  }
  return true;
}

int ShelfSortGoal::Runs(const std::vector<Shelfs*>& shelves) {
  int runs = 0;
  for (const Shelfs* shelf : shelves) {
    const Origami* before = nullptr;
    for (const Ref<Origami>& entry : shelf->origamis) {
      const Origami* piece = entry.Get();
      if (!piece) continue;
      // Shelves A A B and B give 2 + 1 = 3: before starts as null on each shelf, so a run does not
      // carry over to the next one.
      if (!before || before->objName != piece->objName) ++runs;
      before = piece;
    }
  }
  return runs;
}

void ShelfSortGoal::Start() {
  const Scene& scene = gameObject().scene();
  manager_ = scene.FindObjectOfType<SelectManager>();
  std::vector<Shelfs*> shelves;
  scene.FindObjectsOfType(shelves);
  for (Shelfs* shelf : shelves) {
    shelves_.push_back(shelf);
    for (const Ref<Origami>& piece : shelf->origamis) pieces_.push_back(piece);
  }
  // A level may give its own budget; otherwise the runs it begins with are the budget.
  if (parTransfers <= 0) parTransfers = Runs(shelves);
}

bool ShelfSortGoal::AtRest() const {
  const TweenSystem& tweens = world().tweens();
  for (const Ref<Origami>& entry : pieces_)
    if (const Origami* piece = entry.Get(); piece && tweens.CountFor(piece->transform()) > 0)
      return false;
  return true;
}

void ShelfSortGoal::LateUpdate() {
  if (won) return;
  SelectManager* manager = manager_.Get();
  BoltSortGameManager* flow = BoltSortGameManager::Instance.Get();
  // Sorted is true for a board without pieces, so the pieces_ test keeps such a level from being
  // won at once.
  if (!manager || !flow || pieces_.empty() || !manager->currentOrigamis.empty()) return;
  std::vector<Shelfs*> shelves;
  for (const Ref<Shelfs>& entry : shelves_)
    if (Shelfs* shelf = entry.Get()) shelves.push_back(shelf);
  // A transfer changes the lists and clears currentOrigamis while its tweens still run, hence the
  // wait for AtRest.
  if (!Sorted(shelves) || !AtRest()) return;
  won = true;
  manager->SetEnabled(false);
  // The rating goes first because GameWon stores it with the progress.
  flow->RateWin(StarsWithin(manager->Transfers(), parTransfers));
  flow->GameWon();
}

void ShelfSortGoal::Reflect(TypeBuilder<ShelfSortGoal>& t) {
  t.Field("won", &ShelfSortGoal::won).Field("parTransfers", &ShelfSortGoal::parTransfers);
}

}  // namespace pieces
