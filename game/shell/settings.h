// The player's settings, kept in the preferences store and written at once on a change:
// sound, vibration and the colour-blind markers, each on (1) or off (0).
#pragma once

#include "engine/render/markers.h"

namespace pieces {

class World;

struct Setting {
  const char* key;
  bool defaultOn;
};

inline constexpr Setting kSoundSetting{"Sound", true};
inline constexpr Setting kVibrationSetting{"Vibration", true};
// Read by the renderer's markers on coloured pieces; the menu only writes it.
inline constexpr Setting kColourBlindMarkersSetting{kColourBlindMarkersKey, false};
inline constexpr Setting kSettings[] = {kSoundSetting, kVibrationSetting,
                                        kColourBlindMarkersSetting};

// The stored setting; its default when it is missing or damaged (any value but 0 or 1).
bool ReadSetting(const World& world, const Setting& setting);
void WriteSetting(World& world, const Setting& setting, bool on);

// Puts the stored settings into effect (the world's sound and vibration gates). A damaged
// value, a setting's or a level's progress, is replaced by its default with one warning
// line naming the key and the value, so that later reads find it whole.
void ApplySettings(World& world);

}  // namespace pieces
