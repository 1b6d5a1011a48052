/*
 * Reads and writes on/off preferences and copies sound and vibration into the world's own flags. A
 * write stores the value and then runs ApplySettings in full, so it also repairs damaged settings
 * and progress before the flags are set.
 */
#include "game/shell/settings.h"

#include <string>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/shell/progress.h"

namespace pieces {

namespace {
bool IsWhole(int value) {
  return value == 0 || value == 1;
}
}  // namespace

bool ReadSetting(const World& world, const Setting& setting) {
  const Prefs& prefs = world.prefs();
  if (!prefs.HasKey(setting.key)) return setting.defaultOn;
  const int value = prefs.GetInt(setting.key);
  // Falls back on its own, so a read made before ApplySettings has repaired the value still gets
  // the default.
  return IsWhole(value) ? value == 1 : setting.defaultOn;
}

void WriteSetting(World& world, const Setting& setting, bool on) {
  // Stored first, because ApplySettings takes the flags from the preferences.
  world.prefs().SetInt(setting.key, on ? 1 : 0);
  ApplySettings(world);
}

void ApplySettings(World& world) {
  Prefs& prefs = world.prefs();
  for (const Setting& setting : kSettings) {
    // A missing setting is left unwritten and keeps following defaultOn.
    if (!prefs.HasKey(setting.key)) continue;
    const int value = prefs.GetInt(setting.key);
    if (IsWhole(value)) continue;
    Log::Warning(std::string("The setting \"") + setting.key + "\" holds " + std::to_string(value) +
                 ", not 0 or 1; its default (" + (setting.defaultOn ? "1, on" : "0, off") +
                 ") is used");
    prefs.SetInt(setting.key, setting.defaultOn ? 1 : 0);
  }
  RepairProgress(world);
  world.soundOn = ReadSetting(world, kSoundSetting);
  world.vibrationOn = ReadSetting(world, kVibrationSetting);
}

}  // namespace pieces
