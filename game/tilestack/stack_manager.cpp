/*
 * Publishes the level's StackManager through a static reference, and names the fields that scene
 * data can fill.
 */
#include "game/tilestack/stack_manager.h"

#include "engine/core/reflect_types.h"

namespace pieces {

Ref<StackManager> StackManager::Instance;

void StackManager::StackPositions::Reflect(TypeBuilder<StackPositions>& t) {
  t.Field("stackPos", &StackPositions::stackPos)
      .Field("tiles", &StackPositions::tiles)
      .Field("isOccupied", &StackPositions::isOccupied);
}

void StackManager::Awake() {
  // The last manager to wake replaces any earlier one here.
  Instance = this;
}

void StackManager::Reflect(TypeBuilder<StackManager>& t) {
  t.Field("stackPositions", &StackManager::stackPositions);
}

}  // namespace pieces
