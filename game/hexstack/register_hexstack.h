// Registers the component types of the hex stack connect game, so scene data can name them.
#pragma once

namespace pieces {
void RegisterHexStackComponents();
}
