// Preferences kept in the browser's localStorage, written at once on every change.
#pragma once

#include "engine/prefs/prefs.h"

namespace pieces {

class WebPrefs final : public Prefs {
 public:
  // Reads the stored values; a damaged entry is reported and read as empty.
  WebPrefs();

 protected:
  void Persist() override;
};

}  // namespace pieces
