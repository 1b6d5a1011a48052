/*
 * Registers the colour tray's components by name; a component not entered here cannot be looked up
 * by its name.
 */
#include "game/colourtray/register_colourtray.h"

#include "engine/core/reflect_types.h"
#include "game/colourtray/colour_tray_goal.h"
#include "game/colourtray/select_objects.h"

namespace pieces {

void RegisterColourTrayComponents() {
  ComponentRegistry::Register<SelectObjects>("SelectObjects");
  ComponentRegistry::Register<ColourTrayGoal>("ColourTrayGoal");
}

}  // namespace pieces
