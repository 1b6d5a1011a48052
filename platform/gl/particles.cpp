/*
 * Turns each play of an effect into a burst of particles, and the live particles into a list of
 * sprites to draw. Update spots a play by comparing an effect's lastPlayTime with the value kept
 * in seen_, and has Spawn store the burst's starting values in particles_. It then works out every
 * sprite afresh from those values and the particle's age, so positions do not depend on how often
 * it is called. Random numbers are drawn only in Spawn, which keeps a particle's look fixed for
 * its whole life.
 */
#include "platform/gl/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"

namespace pieces::gl {

namespace {

// Shared by all bursts: when the pool is full, Spawn drops the rest of the new burst and leaves
// older particles alone.
constexpr std::size_t kMaxParticles = 8192;
constexpr float kTau = 6.2831853f;

// A small generator of our own: bursts must not depend on the game's Random stream.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  float Next() {  // [0, 1)
    state_ = state_ * 747796405u + 2891336453u;
    // The top four bits of the state choose the shift, from 4 to 19. The arithmetic relies on
    // unsigned wrap-around at 32 bits.
    std::uint32_t w = ((state_ >> ((state_ >> 28u) + 4u)) ^ state_) * 277803737u;
    w = (w >> 22u) ^ w;
    // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216;
    // converting all 32 could round up to 1.
    return static_cast<float>(w >> 8) * (1.0f / 16777216.0f);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
  // Uniform over the sphere, because equal slices of z cover equal areas. The max guards the root
  // against a tiny negative from rounding.
  glm::vec3 Direction() {
    const float z = Range(-1.0f, 1.0f);
    const float a = Range(0.0f, kTau);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
  }

 private:
  std::uint32_t state_;
};

glm::vec4 Brighten(glm::vec4 c, float towardsWhite) {
  return {glm::mix(glm::vec3(c), glm::vec3(1.0f), towardsWhite), c.w};
}

// Handles that share an index but differ in generation get separate entries.
std::uint64_t Key(const ParticleEffect& e) {
  const HandleId h = e.handle();
  return (static_cast<std::uint64_t>(h.index) << 32) | h.generation;
}

}  // namespace

void ParticleSystem::Clear() {
  seen_.clear();
  particles_.clear();
  sprites_.clear();
  lastTime_ = -1.0;
}

void ParticleSystem::Spawn(const ParticleEffect& effect, std::uint32_t seed) {
  Rng rng(seed);
  const glm::vec3 at = effect.transform().Position();
  const int count = std::clamp(effect.count, 0, 2000);
  const float speed = std::max(0.0f, effect.speed);
  // The floor keeps life above zero, since Update divides by it.
  const float life = std::max(0.05f, effect.duration);
  static const glm::vec4 kConfetti[] = {{0.96f, 0.26f, 0.32f, 1}, {1.00f, 0.80f, 0.18f, 1},
                                        {0.30f, 0.82f, 0.45f, 1}, {0.26f, 0.58f, 0.98f, 1},
                                        {0.98f, 0.45f, 0.75f, 1}, {1.00f, 0.56f, 0.18f, 1},
                                        {0.62f, 0.42f, 0.95f, 1}};
  for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
    Particle p{};
    p.origin = at;
    // Birth is the time of the play, not of this call, so a burst noticed late appears already
    // under way.
    p.birth = effect.lastPlayTime;
    p.angle = rng.Range(0.0f, kTau);
    p.color = effect.color;
    p.growth = 1.0f;
    switch (effect.kind) {
      case ParticleKind::Confetti: {
        // Thrown up in a cone, then drifting down with strong air drag, tumbling.
        glm::vec3 d = rng.Direction();
        // y ends between 0.6 and 2.1, so even a level direction leaves about 31 degrees above the
        // horizon.
        d.y = std::abs(d.y) * 1.5f + 0.6f;
        p.velocity = glm::normalize(d) * speed * rng.Range(0.7f, 1.3f);
        p.gravity = {0.0f, -9.0f, 0.0f};
        p.drag = 2.2f;
        p.life = life * rng.Range(0.75f, 1.0f);
        p.size = effect.size * rng.Range(0.8f, 1.2f);
        p.spin = rng.Range(-6.0f, 6.0f);
        p.flutter = rng.Range(5.0f, 11.0f);
        // A white effect asks for the party palette; a coloured one leads with its colour.
        const bool plain = glm::all(glm::greaterThan(glm::vec3(effect.color), glm::vec3(0.95f)));
        const int pick = static_cast<int>(rng.Next() * 7.0f) % 7;
        p.color = (!plain && rng.Next() < 0.4f) ? effect.color : kConfetti[pick];
        p.shape = ParticleShape::Rect;
        break;
      }
      case ParticleKind::Blast: {
        // Sparks flying out fast and slowing, shrinking as they go.
        p.velocity = rng.Direction() * speed * rng.Range(0.45f, 1.0f);
        p.gravity = {0.0f, -3.0f, 0.0f};
        p.drag = 3.5f;
        p.life = life * rng.Range(0.45f, 1.0f);
        p.size = effect.size * rng.Range(0.7f, 1.4f);
        // Growth is the size at the end of life as a multiple of the starting size: 0 shrinks a
        // spark to nothing.
        p.growth = 0.0f;
        p.color = Brighten(effect.color, rng.Range(0.0f, 0.45f));
        p.shape = ParticleShape::Soft;
        break;
      }
      case ParticleKind::Star: {
        glm::vec3 d = rng.Direction();
        d.y = std::abs(d.y) + 0.3f;
        p.velocity = glm::normalize(d) * speed * rng.Range(0.35f, 0.8f);
        p.gravity = {0.0f, -4.0f, 0.0f};
        p.drag = 2.0f;
        p.life = life * rng.Range(0.7f, 1.0f);
        p.size = effect.size * rng.Range(1.2f, 1.8f);
        p.growth = 0.3f;
        p.spin = rng.Range(-3.0f, 3.0f);
        p.color = Brighten(effect.color, rng.Range(0.0f, 0.25f));
        p.shape = ParticleShape::Star;
        break;
      }
      case ParticleKind::Poof: {
        // Soft puffs that swell and rise a little as they fade.
        glm::vec3 d = rng.Direction();
        d.y = d.y * 0.5f + 0.35f;
        p.velocity = d * speed * rng.Range(0.15f, 0.4f);
        p.gravity = {0.0f, 0.6f, 0.0f};
        p.drag = 3.0f;
        p.life = life * rng.Range(0.6f, 1.0f);
        p.size = effect.size * rng.Range(1.5f, 2.5f);
        // A growth above 1 also selects the faster fade for Soft shapes in Update.
        p.growth = 2.2f;
        p.spin = rng.Range(-1.0f, 1.0f);
        p.color = Brighten(effect.color, 0.35f);
        p.shape = ParticleShape::Soft;
        break;
      }
    }
    particles_.push_back(p);
  }
}

// The returned reference is to sprites_, which the next Update or Clear rewrites.
const std::vector<ParticleSprite>& ParticleSystem::Update(World& world) {
  const double now = world.time();
  if (now < lastTime_) Clear();  // a new run of the world: nothing carries over
  lastTime_ = now;

  std::vector<ParticleEffect*> effects;
  world.scene().FindObjectsOfType(effects);
  for (const ParticleEffect* e : effects) {
    if (e->lastPlayTime < 0.0) continue;
    auto [it, fresh] = seen_.try_emplace(Key(*e), Seen{-1.0, 0});
    if (!fresh && it->second.lastPlayTime == e->lastPlayTime) continue;
    it->second.lastPlayTime = e->lastPlayTime;
    // Counting plays gives a replay of the same effect a different seed, and so a different burst.
    const std::uint32_t serial = it->second.serial++;
    // A burst first seen after it ended (the effect was played long before the first
    // render) is not shown.
    if (now - e->lastPlayTime > e->duration) continue;
    Spawn(*e, 0x5eed1234u ^ (e->handle().index * 0x9E3779B9u) ^ (serial * 0x85EBCA6Bu));
  }

  // Forget effects that are gone, so the table stays the size of the scene.
  if (seen_.size() > 2 * effects.size() + 64) {
    // Entries of present effects must survive: without its entry, a burst still running would
    // count as new and spawn twice.
    std::unordered_map<std::uint64_t, Seen> kept;
    for (const ParticleEffect* e : effects)
      if (auto it = seen_.find(Key(*e)); it != seen_.end()) kept.insert(*it);
    seen_ = std::move(kept);
  }

  sprites_.clear();
  // Must come before the loop: with expired particles gone, a cannot exceed 1 and the fades below
  // stay non-negative.
  std::erase_if(particles_, [now](const Particle& p) { return now - p.birth >= p.life; });
  for (const Particle& p : particles_) {
    const float t = static_cast<float>(now - p.birth);
    const float a = t / p.life;  // 0..1 through its life
    // Linear drag with gravity, solved exactly.
    glm::vec3 pos;
    if (p.drag > 1e-4f) {
      // The velocity at which drag balances gravity; for confetti, -9 / 2.2 is about 4.1 units a
      // second downwards.
      const glm::vec3 terminal = p.gravity / p.drag;
      pos = p.origin + terminal * t +
            (p.velocity - terminal) * (1.0f - std::exp(-p.drag * t)) / p.drag;
    } else {
      pos = p.origin + p.velocity * t + 0.5f * p.gravity * t * t;
    }
    ParticleSprite s{};
    s.position = pos;
    s.shape = p.shape;
    s.rotation = p.angle + p.spin * t;
    s.stretch = 1.0f;
    s.color = p.color;
    float size = p.size * glm::mix(1.0f, p.growth, a);
    float alpha = 1.0f;
    switch (p.shape) {
      case ParticleShape::Rect:
        // Narrowing one side between full and a quarter makes a flat sprite look as if it tumbles.
        s.stretch = 0.25f + 0.75f * std::abs(std::cos(p.flutter * t + p.angle));
        alpha = a > 0.7f ? (1.0f - a) / 0.3f : 1.0f;
        break;
      case ParticleShape::Star:
        size *= std::min(1.0f, t / 0.12f);  // pops in
        alpha = a > 0.6f ? (1.0f - a) / 0.4f : 1.0f;
        break;
      case ParticleShape::Soft:
        // Halfway through life a puff is down to about 0.35 of its alpha, a spark only to 0.75.
        alpha = p.growth > 1.0f ? std::pow(1.0f - a, 1.5f) : 1.0f - a * a;
        break;
    }
    s.size = size;
    s.color.w *= alpha;
    if (s.size > 0.0f && s.color.w > 0.003f) sprites_.push_back(s);
  }
  return sprites_;
}

}  // namespace pieces::gl
