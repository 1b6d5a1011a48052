// The modules of the game layer, one line each, in the order their component types are
// registered. Each NAME is a folder game/NAME/ that defines pieces::NAME::kModule (its
// runtime part, game/module.h) and pieces::NAME::kAuthoring (its authoring part,
// game/authoring_module.h). A new game is a new folder and a new line here; see
// docs/architecture.md. The build checks that the folders and this list agree.
#pragma once

// clang-format off
#define PIECES_GAME_MODULES(X) \
  X(common)                    \
  X(shell)                     \
  X(boltsort)                  \
  X(hexstack)                  \
  X(tilestack)                 \
  X(shelfsort)                 \
  X(colourtray)                \
  X(hexblast)                  \
  X(tools)
// clang-format on
