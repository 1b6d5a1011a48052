// Particle bursts for ParticleEffect. The renderer notices a new play by the change of
// an effect's lastPlayTime, spawns the burst from a fixed seed, and evaluates every
// particle in closed form from its age, so a burst looks the same at any frame rate and in
// every screenshot of the same moment. No GL here.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/fx/fx.h"

namespace pieces {
class World;
}

namespace pieces::gl {

enum class ParticleShape : int { Rect = 0, Soft = 1, Star = 2 };

// One particle as drawn: a camera-facing quad.
struct ParticleSprite {
  glm::vec3 position;
  float size;
  glm::vec4 color;
  float rotation;  // radians, in the screen plane
  float stretch;   // width factor: confetti tumbling shows as a narrowing strip
  ParticleShape shape;
};

class ParticleSystem {
 public:
  // Spawns bursts for effects played since the last call, drops finished particles, and
  // returns what is visible at the world's current time.
  const std::vector<ParticleSprite>& Update(World& world);
  void Clear();
  std::size_t liveCount() const { return particles_.size(); }

 private:
  struct Particle {
    glm::vec3 origin, velocity, gravity;
    float drag;
    double birth;
    float life;
    float size, growth;  // size at birth; factor reached at the end of life
    float spin, angle, flutter;
    glm::vec4 color;
    ParticleShape shape;
  };
  struct Seen {
    double lastPlayTime;
    std::uint32_t serial;
  };
  void Spawn(const ParticleEffect& effect, std::uint32_t seed);

  std::unordered_map<std::uint64_t, Seen> seen_;  // by effect handle
  std::vector<Particle> particles_;
  std::vector<ParticleSprite> sprites_;
  double lastTime_ = -1.0;
};

}  // namespace pieces::gl
