// The abstract level of a bolt sort scene, and the rules played on it: what the level
// checks, the search for a winning play and the replay of a play share. The cover of the
// loose nuts comes from the same upward box cast the nuts use, computed from the scene's
// geometry, and every tap is taken once the nuts and bolts have come to rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics.h"
#include "game/boltsort/nuts_and_bolts.h"

namespace pieces {

class Collider;
class GameObject;
class InputManagerBolt;
class Scene;

namespace boltsort {

inline constexpr std::size_t kBoltCapacity = 3;
inline constexpr std::size_t kBoxCount = 6;
inline constexpr std::size_t kMaxNuts = 64;  // the loose nuts of a play state are one bit mask
inline constexpr int kNoColour = -1;

// A number for messages, to four significant digits.
std::string Number(double v);

// A palette colour's index, or kNoColour for one outside the palette; its name.
int ColourOf(NutInfo::NutColor c);
int ColourOf(BoltInfo::BoltColor c);
std::string ColourName(int colour);

// ---------------------------------------------------------------- the abstract level

struct ModelNut {
  const GameObject* object = nullptr;
  std::string path;
  int colour = kNoColour;
  const Collider* collider = nullptr;  // the nut's own collider, what its probe ignores
  physics::Shape shape;                // where it lies, loose
  int layer = 0;
  glm::vec3 position{0.0f};
  glm::vec3 probeHalfExtents{0.5f};
  glm::vec3 scale{1.0f};
};

// A collider that moves with a bolt of the queue.
struct BoltCollider {
  physics::Shape shape;
  int layer = 0;
};

struct ModelBolt {
  const BoltInfo* info = nullptr;
  int colour = kNoColour;
  float x = 0.0f;                 // world X in the scene
  std::vector<glm::vec3> places;  // nut places in the scene
  std::vector<BoltCollider> colliders;
};

struct StaticCollider {
  physics::Shape shape;
  int layer = 0;
};

struct Model {
  std::vector<ModelNut> nuts;
  std::vector<ModelBolt> bolts;  // the queue, front first
  std::vector<StaticCollider> statics;
  glm::quat placedRotation{1.0f, 0.0f, 0.0f, 0.0f};  // nuts end their hop turned to this
  std::array<std::uint64_t, kPaletteNames.size()> colourMask{};  // the nuts of each colour
  // Whether anything that moves with the queue (nuts on the current bolt, the bolts' own
  // colliders) can ever meet the cover probe of a loose nut. When nothing can, which bolt
  // is current and which nuts it holds do not change the cover.
  bool queueCovers = true;
};

// A nut on the current bolt. A nut picked onto it keeps its collider on; one fed from the
// boxes had it switched off there.
struct BoltNut {
  int nut = 0;
  bool colliderOn = false;
};

struct PlayState {
  std::uint64_t loose = 0;  // nuts not yet picked
  int cleared = 0;          // bolts cleared: the current bolt is bolts[cleared]
  std::vector<BoltNut> onBolt;
  std::vector<int> boxes;  // in box order
};

enum class Outcome { Playing, Won, Lost };

// The nuts that can be picked: loose nuts whose collider the cover probe leaves on, once
// the probes have settled.
std::uint64_t Pickable(const Model& model, const PlayState& state);

// The tap on nut i, and everything it sets off once the nuts have landed: full bolts
// clear, and each new bolt takes its colour from the boxes. Returns the bolts cleared.
int Tap(const Model& model, PlayState& state, int i, Outcome& outcome);

// What the cover depends on: the loose nuts and, when the queue can cover them, the bolt
// and the nuts it holds. Two states with equal keys have the same pickable nuts.
std::string CoverKeyOf(const Model& model, const PlayState& s);

// The paths of the nuts in a mask of nuts.
std::vector<std::string> PathsOf(const Model& model, std::uint64_t mask);

// ---------------------------------------------------------------- reading the scene

// The queue as the game builds it before the first frame: the active children of
// boltParent that carry a BoltInfo, in child order.
std::vector<const BoltInfo*> Queue(const InputManagerBolt& game);

// The loose nuts: every active nut not placed in the scene data, in scene order.
std::vector<const NutInfo*> LooseNuts(const Scene& scene);

// The abstract level, or false with the reason it cannot be made.
bool BuildModel(const Scene& scene, const InputManagerBolt& game, Model& model, std::string& why);

// The scene's InputManagerBolt, or nullptr.
const InputManagerBolt* GameOf(const Scene& scene);

}  // namespace boltsort
}  // namespace pieces
