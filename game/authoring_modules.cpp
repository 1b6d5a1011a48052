/*
 * Expands the game's module list into a fixed table of pointers to each module's authoring part,
 * and appends the modules' lint checks to the engine's own in that table's order.
 */
#include "game/authoring_module.h"

namespace pieces {

namespace {

#define PIECES_AUTHORING_MODULE_ENTRY(name) &name::kAuthoring,
const AuthoringModule* const kAuthoringModules[] = {
    PIECES_GAME_MODULES(PIECES_AUTHORING_MODULE_ENTRY)};
#undef PIECES_AUTHORING_MODULE_ENTRY

}  // namespace

std::span<const AuthoringModule* const> AuthoringModules() {
  return kAuthoringModules;
}

std::vector<LintCheck> GameLintChecks() {
  std::vector<LintCheck> checks = LintChecks();
  for (const AuthoringModule* module : kAuthoringModules)
    checks.insert(checks.end(), module->lintChecks.begin(), module->lintChecks.end());
  return checks;
}

}  // namespace pieces
