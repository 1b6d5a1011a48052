// Every module of the game layer (game/modules.h), and the registration of their component
// types, so scene data can name them.
#pragma once

#include <span>

#include "game/module.h"

namespace pieces {

// The runtime parts of the modules, in the list's order.
std::span<const GameModule* const> GameModules();

// Registers the engine's component types, then every module's, in the list's order.
void RegisterGameComponents();

}  // namespace pieces
