/*
 * Stamps a burst's start time before handing the effect to the world's backend, and passes haptic
 * pulses on only while vibration is on.
 */
#include "engine/fx/fx.h"

#include "engine/core/world.h"

namespace pieces {

void ParticleEffect::Play() {
  lastPlayTime = world().time();
  world().fx().Play(*this);
}

void RecordingFx::Play(const ParticleEffect& effect) {
  const World& w = effect.gameObject().world();
  played.push_back({w.time(), w.frameCount(), effect.gameObject().Path()});
}

void PlayHaptic(World& world, Haptic kind) {
  if (world.vibrationOn) world.haptics().Pulse(kind);
}

}  // namespace pieces
