#include "platform/web/web_haptics.h"

#include <emscripten.h>

namespace pieces {

namespace {
// A pattern of on and off times in milliseconds; the page counts each pulse it asked for
// (Module.hapticPulses), which the browser tests read. A browser that refuses (no user
// gesture yet) or has no vibration makes this do nothing. (No comments inside: the body
// becomes one line of script.)
EM_JS(void, JsVibrate, (int on, int off, int again), {
  Module.hapticPulses = (Module.hapticPulses || 0) + 1;
  try {
    if (typeof navigator.vibrate != 'function') return;
    navigator.vibrate(again > 0 ? [ on, off, again ] : on);
  } catch (e) {
  }
});
}  // namespace

void WebHaptics::Pulse(Haptic kind) {
  // Short for the small moments, longer and doubled for the end of a level.
  switch (kind) {
    case Haptic::Pick:
      JsVibrate(12, 0, 0);
      break;
    case Haptic::Clear:
      JsVibrate(30, 0, 0);
      break;
    case Haptic::Win:
      JsVibrate(40, 60, 40);
      break;
    case Haptic::Loss:
      JsVibrate(120, 0, 0);
      break;
  }
}

}  // namespace pieces
