// The runtime part of a module of the game layer: what the game needs to play, in every
// build (the browser's too). Each module defines its own in game/NAME/NAME_module.cpp:
//
//   namespace pieces::boltsort {
//   const GameModule kModule{"boltsort", RegisterBoltSortComponents};
//   }
#pragma once

#include <string_view>

#include "game/modules.h"

namespace pieces {

struct GameModule {
  std::string_view name;  // the module's folder under game/
  // Registers the module's component types, so scene data can name them. Safe to call
  // more than once.
  void (*registerComponents)() = nullptr;
};

}  // namespace pieces

#define PIECES_DECLARE_GAME_MODULE(name) \
  namespace pieces::name {               \
  extern const GameModule kModule;       \
  }
PIECES_GAME_MODULES(PIECES_DECLARE_GAME_MODULE)
#undef PIECES_DECLARE_GAME_MODULE
