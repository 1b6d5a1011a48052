/*
 * Times live frames, makes a content folder the world's scene source, and hands a frontend's
 * backends over to the world.
 */
#include "app/host.h"

#include <algorithm>

namespace pieces {

double FrameClock::Next(double now) {
  const double since = now - last_;
  const bool ordinary = !started_ || since > kMaxFrameGap;
  started_ = true;
  last_ = now;
  // After a start at 10.0, a frame at 10.02 lasts 0.02 s and one at 10.25 lasts 1/60 s; a time
  // before 10.0 gives 0, not a negative step.
  return ordinary ? kOrdinaryFrame : std::max(0.0, since);
}

void Host::OpenContent(const std::filesystem::path& folder) {
  content_ = std::make_unique<ContentStore>(world_, folder);
  scenes_ = std::make_unique<ContentSceneSource>(*content_);
  world_.SetSceneSource(scenes_.get());
}

void Host::Plug(Backends backends) {
  if (backends.prefs) world_.SetPrefs(std::move(backends.prefs));
  if (backends.audio) world_.SetAudio(std::move(backends.audio));
  if (backends.fx) world_.SetFx(std::move(backends.fx));
  if (backends.haptics) world_.SetHaptics(std::move(backends.haptics));
  if (backends.sdk) world_.SetSdk(std::move(backends.sdk));
}

}  // namespace pieces
