/*
 * Enters the shell's components in the component registry, each under a string equal to its class
 * name; scene data finds them by these strings, so a string changed here must be changed in the
 * data as well.
 */
#include "game/shell/register_shell.h"

#include "engine/core/reflect_types.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/game_menu.h"
#include "game/shell/presentation.h"
#include "game/shell/sound_manager.h"
#include "game/shell/stars.h"

namespace pieces {

void RegisterShellComponents() {
  ComponentRegistry::Register<BoltSortGameManager>("BoltSortGameManager");
  ComponentRegistry::Register<SceneLoader>("SceneLoader");
  ComponentRegistry::Register<AudioManager>("AudioManager");
  ComponentRegistry::Register<HandCanvas>("HandCanvas");
  ComponentRegistry::Register<LookAtCamera>("LookAtCamera");
  ComponentRegistry::Register<StarsView>("StarsView");
  ComponentRegistry::Register<GameMenu>("GameMenu");
  ComponentRegistry::Register<GameTile>("GameTile");
}

}  // namespace pieces
