#include "game/register_games.h"

#include "engine/core/reflect.h"

namespace pieces {

// Each game adds its registration call here.
void RegisterGameComponents() {
  RegisterEngineComponents();
}

}  // namespace pieces
