# The layers of the source tree and what each may include:
#   engine/    the engine alone;
#   game/      the engine;
#   platform/  the engine;
#   app/       everything: the engine, the games, the platforms.
# (tests/ and bench/ may include everything too.) Each layer is reached through an include
# root of its own in the build tree, a folder holding one link, LAYER -> the layer's source
# folder, so paths stay "engine/core/world.h". A target sees the roots of the layers it links
# and no other, so an include across a forbidden boundary fails to compile; tests/layers
# checks that it does.
function(pieces_include_root layer out)
  set(root "${CMAKE_BINARY_DIR}/layers/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${layer}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

pieces_include_root(engine PIECES_ENGINE_INCLUDE)
pieces_include_root(game PIECES_GAME_INCLUDE)
pieces_include_root(platform PIECES_PLATFORM_INCLUDE)
pieces_include_root(app PIECES_APP_INCLUDE)
pieces_include_root(tests PIECES_TESTS_INCLUDE)
