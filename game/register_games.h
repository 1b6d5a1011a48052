// Registers the component types of every game, so scene data can name them.
#pragma once

namespace pieces {
void RegisterGameComponents();
}
