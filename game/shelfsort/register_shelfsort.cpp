/*
 * Makes four component types known to the ComponentRegistry, each under a string equal to its
 * class name, when the module list runs this function.
 */
#include "game/shelfsort/register_shelfsort.h"

#include "engine/core/reflect_types.h"
#include "game/shelfsort/shelf_sort.h"
#include "game/shelfsort/shelf_sort_goal.h"

namespace pieces {

void RegisterShelfSortComponents() {
  ComponentRegistry::Register<Origami>("Origami");
  ComponentRegistry::Register<Shelfs>("Shelfs");
  ComponentRegistry::Register<SelectManager>("SelectManager");
  ComponentRegistry::Register<ShelfSortGoal>("ShelfSortGoal");
}

}  // namespace pieces
