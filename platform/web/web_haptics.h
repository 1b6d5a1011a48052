// Vibration through the page: navigator.vibrate, where the browser and the device have it
// (phones' browsers mostly do; desktop ones, and some phones', do nothing).
#pragma once

#include "engine/fx/fx.h"

namespace pieces {

class WebHaptics final : public HapticsBackend {
 public:
  void Pulse(Haptic kind) override;
};

}  // namespace pieces
