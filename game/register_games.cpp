/*
 * Expands the module list into one constant table, which both functions read.
 */
#include "game/register_games.h"

#include "engine/core/reflect.h"

namespace pieces {

namespace {

// The entry common becomes &common::kModule, so a listed module lacking that definition fails to
// link.
#define PIECES_GAME_MODULE_ENTRY(name) &name::kModule,
const GameModule* const kModules[] = {PIECES_GAME_MODULES(PIECES_GAME_MODULE_ENTRY)};
#undef PIECES_GAME_MODULE_ENTRY

}  // namespace

std::span<const GameModule* const> GameModules() {
  return kModules;
}

void RegisterGameComponents() {
  RegisterEngineComponents();
  for (const GameModule* module : kModules) module->registerComponents();
}

}  // namespace pieces
