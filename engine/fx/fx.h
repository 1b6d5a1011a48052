// Particle effects: a burst played on request. The look of each kind is the renderer's;
// the engine records the requests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/assets.h"

namespace pieces {

template <class C>
class TypeBuilder;
class World;

enum class ParticleKind { Confetti, Blast, Star, Poof };

class ParticleEffect final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  void Play();
  // When the last burst started, in game time; negative before the first.
  double lastPlayTime = -1.0;

  ParticleKind kind = ParticleKind::Blast;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  int count = 40;
  float duration = 1.0f;
  float speed = 4.0f;
  float size = 0.15f;
  static void Reflect(TypeBuilder<ParticleEffect>& t);
};

struct PlayedEffect {
  double time;
  std::uint64_t frame;
  std::string object;
};

class FxBackend {
 public:
  virtual ~FxBackend() = default;
  virtual void Play(const ParticleEffect& effect) = 0;
};

class RecordingFx final : public FxBackend {
 public:
  void Play(const ParticleEffect& effect) override;
  std::vector<PlayedEffect> played;
};

// A short vibration of the device at a moment of play. The browser build asks the page for
// one (where the device has it); the other builds have none. Tests record them.
enum class Haptic { Pick, Clear, Win, Loss };

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  virtual void Pulse(Haptic kind) = 0;
};

class RecordingHaptics final : public HapticsBackend {
 public:
  void Pulse(Haptic kind) override { pulses.push_back(kind); }
  std::vector<Haptic> pulses;
};

// Asks the world's haptics backend for a pulse, unless the player turned vibration off
// (World::vibrationOn).
void PlayHaptic(World& world, Haptic kind);

}  // namespace pieces
