#include "game/boltsort/authoring/boltsort_lint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/shell/bolt_sort_game_manager.h"

namespace pieces {

namespace {

constexpr std::size_t kBoltCapacity = 3;
constexpr std::size_t kBoxCount = 6;
constexpr std::size_t kMaxNuts = 64;  // the loose nuts of a play state are one bit mask
// Past this many play states the search gives up rather than hold up lint.
constexpr std::size_t kMaxStates = 300'000;
constexpr int kNoColour = -1;

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

std::string At(const GameObject& object, std::string_view component) {
  return "object " + Quote(object.Path()) + ", component " + std::string(component) + ": ";
}

int ColourOf(NutInfo::NutColor c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < static_cast<int>(kPaletteNames.size()) ? i : kNoColour;
}
int ColourOf(BoltInfo::BoltColor c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < static_cast<int>(kPaletteNames.size()) ? i : kNoColour;
}
std::string ColourName(int colour) {
  return colour == kNoColour ? std::string("(no colour)")
                             : std::string(kPaletteNames[static_cast<std::size_t>(colour)]);
}

// A collider's world shape when its object stands at pose w, as Collider::WorldShape
// gives it for the object's own pose.
physics::Shape ShapeAt(const Collider& c, const physics::Transform& w) {
  if (const auto* box = dynamic_cast<const BoxCollider*>(&c))
    return physics::MakeBox(c.center, box->size, w);
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c))
    return physics::MakeSphere(c.center, sphere->radius, w);
  const auto* capsule = static_cast<const CapsuleCollider*>(&c);
  const auto axis = static_cast<physics::Axis>(std::clamp(capsule->direction, 0, 2));
  return physics::MakeCapsule(c.center, capsule->radius, capsule->height, axis, w);
}

physics::Shape Shifted(physics::Shape shape, float dx) {
  std::visit(
      [dx](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, physics::Capsule>) {
          s.a.x += dx;
          s.b.x += dx;
        } else {
          s.center.x += dx;
        }
      },
      shape);
  return shape;
}

bool UsableCollider(const Collider* c) {
  return c && c->enabled() && c->gameObject().activeInHierarchy();
}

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

// Where bolt j stands once `cleared` bolts have gone: each clear moves every later bolt to
// the place of the one ahead of it.
float BoltX(const Model& model, std::size_t j, int cleared) {
  return model.bolts[j - static_cast<std::size_t>(cleared)].x;
}

// The nuts that can be picked: loose nuts whose collider the cover probe leaves on, once
// the probes have settled.
std::uint64_t Pickable(const Model& model, const PlayState& state) {
  physics::PhysicsIndex index;
  constexpr std::uint32_t kOther = std::numeric_limits<std::uint32_t>::max();
  for (const StaticCollider& s : model.statics) index.Add(s.shape, std::uint32_t(s.layer), kOther);
  for (std::size_t j = static_cast<std::size_t>(state.cleared); j < model.bolts.size(); ++j) {
    const ModelBolt& bolt = model.bolts[j];
    const float dx = BoltX(model, j, state.cleared) - bolt.x;
    for (const BoltCollider& c : bolt.colliders)
      index.Add(Shifted(c.shape, dx), std::uint32_t(c.layer), kOther);
  }
  if (static_cast<std::size_t>(state.cleared) < model.bolts.size()) {
    const ModelBolt& bolt = model.bolts[static_cast<std::size_t>(state.cleared)];
    const float dx = BoltX(model, static_cast<std::size_t>(state.cleared), state.cleared) - bolt.x;
    for (std::size_t k = 0; k < state.onBolt.size() && k < bolt.places.size(); ++k) {
      if (!state.onBolt[k].colliderOn) continue;
      const ModelNut& nut = model.nuts[static_cast<std::size_t>(state.onBolt[k].nut)];
      const physics::Transform pose{bolt.places[k] + glm::vec3(dx, 0.0f, 0.0f),
                                    model.placedRotation, nut.scale};
      index.Add(ShapeAt(*nut.collider, pose), std::uint32_t(nut.layer), kOther);
    }
  }

  // Every loose nut starts uncovered; the probes then run frame after frame until no
  // collider changes. A probe only looks up, so the changes settle from the top down, to
  // the same state whichever state they start from: the one the game reaches once the
  // player waits between taps.
  const std::size_t n = model.nuts.size();
  std::vector<std::optional<physics::ProxyId>> proxy(n);
  for (std::size_t i = 0; i < n; ++i)
    if (state.loose >> i & 1u)
      proxy[i] = index.Add(model.nuts[i].shape, std::uint32_t(model.nuts[i].layer),
                           static_cast<std::uint32_t>(i));
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::quat level(1.0f, 0.0f, 0.0f, 0.0f);
  for (std::size_t round = 0; round <= n + 1; ++round) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(state.loose >> i & 1u)) continue;
      const ModelNut& nut = model.nuts[i];
      const auto hit = index.BoxCast(nut.position, nut.probeHalfExtents, up, level,
                                     std::numeric_limits<float>::infinity(), physics::kAllLayers);
      const bool on = !(hit && hit->userData != static_cast<std::uint32_t>(i));
      if (on == proxy[i].has_value()) continue;
      changed = true;
      if (on) {
        proxy[i] = index.Add(nut.shape, std::uint32_t(nut.layer), static_cast<std::uint32_t>(i));
      } else {
        index.Remove(*proxy[i]);
        proxy[i].reset();
      }
    }
    if (!changed) break;
  }
  std::uint64_t pickable = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (proxy[i]) pickable |= std::uint64_t(1) << i;
  return pickable;
}

// The tap on nut i, and everything it sets off once the nuts have landed: full bolts
// clear, and each new bolt takes its colour from the boxes. Returns the bolts cleared.
int Tap(const Model& model, PlayState& state, int i, Outcome& outcome) {
  state.loose &= ~(std::uint64_t(1) << i);
  const int colour = model.nuts[static_cast<std::size_t>(i)].colour;
  const auto boltCount = static_cast<int>(model.bolts.size());
  // Colours are matched by recorded name; a piece whose colour is outside the palette
  // records none, so two such pieces match, as their empty names do in the game.
  const bool toBolt = state.cleared < boltCount &&
                      model.bolts[static_cast<std::size_t>(state.cleared)].colour == colour &&
                      state.onBolt.size() < kBoltCapacity;
  outcome = Outcome::Playing;
  if (!toBolt) {
    state.boxes.push_back(i);
    if (state.boxes.size() >= kBoxCount) outcome = Outcome::Lost;
    return 0;
  }
  state.onBolt.push_back({i, true});
  int clears = 0;
  while (state.onBolt.size() >= kBoltCapacity) {
    ++clears;
    ++state.cleared;
    state.onBolt.clear();
    if (state.cleared >= boltCount) {
      outcome = Outcome::Won;
      return clears;
    }
    const int wanted = model.bolts[static_cast<std::size_t>(state.cleared)].colour;
    std::vector<int> staying;
    for (int nut : state.boxes) {
      if (model.nuts[static_cast<std::size_t>(nut)].colour == wanted &&
          state.onBolt.size() < kBoltCapacity)
        state.onBolt.push_back({nut, false});
      else
        staying.push_back(nut);
    }
    state.boxes = std::move(staying);
  }
  return clears;
}

std::vector<std::string> PathsOf(const Model& model, std::uint64_t mask) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < model.nuts.size(); ++i)
    if (mask >> i & 1u) paths.push_back(model.nuts[i].path);
  return paths;
}

// What the cover depends on: the loose nuts and, when the queue can cover them, the bolt
// and the nuts it holds.
std::string CoverKeyOf(const Model& model, const PlayState& s) {
  std::string key(reinterpret_cast<const char*>(&s.loose), sizeof s.loose);
  if (!model.queueCovers) return key;
  key += static_cast<char>(s.cleared);
  for (const BoltNut& b : s.onBolt) {
    key += static_cast<char>(b.nut);
    key += b.colliderOn ? '+' : '-';
  }
  return key;
}

// Two states with equal keys have the same future. The box nuts count by colour only:
// their colliders are off, and a new bolt takes its colour from the boxes whatever the
// order of the others.
std::string KeyOf(const Model& model, const PlayState& s) {
  std::string key = CoverKeyOf(model, s);
  key += static_cast<char>(s.cleared);
  key += static_cast<char>(s.onBolt.size());
  std::array<char, kPaletteNames.size() + 1> boxes{};
  for (int nut : s.boxes)
    ++boxes[static_cast<std::size_t>(model.nuts[std::size_t(nut)].colour + 1)];
  key.append(boxes.begin(), boxes.end());
  return key;
}

// A colour of which too few nuts are left for the bolts still to come, or kNoColour.
int ColourShort(const Model& model, const PlayState& s) {
  std::array<int, kPaletteNames.size()> needed{};
  for (std::size_t j = static_cast<std::size_t>(s.cleared); j < model.bolts.size(); ++j)
    if (const int c = model.bolts[j].colour; c != kNoColour) needed[std::size_t(c)] += 3;
  if (static_cast<std::size_t>(s.cleared) < model.bolts.size())
    if (const int c = model.bolts[std::size_t(s.cleared)].colour; c != kNoColour)
      needed[std::size_t(c)] -= static_cast<int>(s.onBolt.size());
  std::array<int, kPaletteNames.size()> left{};
  for (int nut : s.boxes)
    if (const int c = model.nuts[std::size_t(nut)].colour; c != kNoColour) ++left[std::size_t(c)];
  for (std::size_t c = 0; c < needed.size(); ++c)
    if (left[c] + std::popcount(s.loose & model.colourMask[c]) < needed[c])
      return static_cast<int>(c);
  return kNoColour;
}

// How the deepest play ends.
enum class Ending { Lost, NoPick, TooFew, Searched };

class Search {
 public:
  explicit Search(const Model& model) : model_(model) {}

  bool Run(BoltSortSolution& out) {
    PlayState start;
    for (std::size_t i = 0; i < model_.nuts.size(); ++i) start.loose |= std::uint64_t(1) << i;
    const bool won = Visit(start);
    out.states = visited_.size();
    out.won = won;
    if (won) {
      for (std::size_t k = 0; k < path_.size(); ++k)
        out.taps.push_back({model_.nuts[static_cast<std::size_t>(path_[k])].path, clears_[k],
                            PathsOf(model_, pickable_[k])});
      return true;
    }
    out.why = gaveUp_ ? "the search gave up after " + std::to_string(kMaxStates) +
                            " play states without finding a win"
                      : "the level cannot be won (" + std::to_string(visited_.size()) +
                            " play states searched)";
    out.why += "; the deepest play clears " + std::to_string(deepest_.cleared) + " of " +
               std::to_string(model_.bolts.size()) + " bolts in " +
               std::to_string(deepestPath_.size()) + " taps";
    if (!deepestPath_.empty()) {
      out.why += " (";
      for (std::size_t k = 0; k < deepestPath_.size(); ++k)
        out.why +=
            (k ? ", " : "") + Quote(model_.nuts[static_cast<std::size_t>(deepestPath_[k])].path);
      out.why += ")";
    }
    out.why += " and ends with the boxes holding ";
    if (deepest_.boxes.empty()) out.why += "nothing";
    for (std::size_t k = 0; k < deepest_.boxes.size(); ++k)
      out.why += (k ? ", " : "") +
                 ColourName(model_.nuts[static_cast<std::size_t>(deepest_.boxes[k])].colour);
    switch (ending_) {
      case Ending::Lost:
        out.why += ", all six filled";
        break;
      case Ending::NoPick:
        out.why += ", with no nut left to pick";
        break;
      case Ending::TooFew:
        out.why += ", with too few " + ColourName(shortColour_) + " nuts left for the " +
                   ColourName(shortColour_) + " bolts to come";
        break;
      case Ending::Searched:
        out.why += ", every tap from there leading to a play searched before";
    }
    return false;
  }

 private:
  // Depth first; a state seen before is not searched again.
  bool Visit(const PlayState& state) {
    if (gaveUp_ || !visited_.insert(KeyOf(model_, state)).second) return false;
    if (visited_.size() >= kMaxStates) {
      gaveUp_ = true;
      return false;
    }
    // A state without enough nuts of a colour left is not searched further.
    if (const int colour = ColourShort(model_, state); colour != kNoColour) {
      Note(state, Ending::TooFew, colour);
      return false;
    }
    const std::uint64_t pickable = PickableOf(state);
    Note(state, pickable == 0 ? Ending::NoPick : Ending::Searched);

    // Nuts for the current bolt first, then by how soon their colour is wanted.
    std::vector<std::pair<int, int>> order;  // (rank, nut)
    for (std::size_t i = 0; i < model_.nuts.size(); ++i) {
      if (!(pickable >> i & 1u)) continue;
      int rank = static_cast<int>(model_.bolts.size());
      for (std::size_t j = static_cast<std::size_t>(state.cleared); j < model_.bolts.size(); ++j)
        if (model_.bolts[j].colour == model_.nuts[i].colour) {
          rank = static_cast<int>(j) - state.cleared;
          break;
        }
      order.emplace_back(rank, static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, nut] : order) {
      PlayState next = state;
      Outcome outcome = Outcome::Playing;
      const int clears = Tap(model_, next, nut, outcome);
      path_.push_back(nut);
      clears_.push_back(clears);
      pickable_.push_back(pickable);
      if (outcome == Outcome::Won) return true;
      if (outcome == Outcome::Lost) {
        Note(next, Ending::Lost);
      } else if (Visit(next)) {
        return true;
      }
      path_.pop_back();
      clears_.pop_back();
      pickable_.pop_back();
      if (gaveUp_) return false;
    }
    return false;
  }

  std::uint64_t PickableOf(const PlayState& state) {
    auto [it, added] = cover_.try_emplace(CoverKeyOf(model_, state), 0);
    if (added) it->second = Pickable(model_, state);
    return it->second;
  }

  // Keeps the play that cleared most bolts, then took most taps.
  void Note(const PlayState& state, Ending ending, int shortColour = kNoColour) {
    const bool deeper = !noted_ || state.cleared > deepest_.cleared ||
                        (state.cleared == deepest_.cleared && path_.size() > deepestPath_.size());
    if (!deeper) return;
    noted_ = true;
    deepest_ = state;
    deepestPath_ = path_;
    ending_ = ending;
    shortColour_ = shortColour;
  }

  const Model& model_;
  std::unordered_set<std::string> visited_;
  std::unordered_map<std::string, std::uint64_t> cover_;
  std::vector<int> path_;
  std::vector<int> clears_;
  std::vector<std::uint64_t> pickable_;
  PlayState deepest_;
  std::vector<int> deepestPath_;
  Ending ending_ = Ending::Searched;
  int shortColour_ = kNoColour;
  bool noted_ = false;
  bool gaveUp_ = false;
};

// ---------------------------------------------------------------- reading the scene

// The queue as the game builds it before the first frame: the active children of
// boltParent that carry a BoltInfo, in child order.
std::vector<const BoltInfo*> Queue(const InputManagerBolt& game) {
  std::vector<const BoltInfo*> queue;
  if (const Transform* parent = game.boltParent.Get())
    for (const Transform* child : parent->Children()) {
      const GameObject& object = child->gameObject();
      if (!object.activeInHierarchy()) continue;
      if (const BoltInfo* bolt = object.GetComponent<BoltInfo>()) queue.push_back(bolt);
    }
  return queue;
}

// The loose nuts: every active nut not placed in the scene data, in scene order.
std::vector<const NutInfo*> LooseNuts(const Scene& scene) {
  std::vector<NutInfo*> all;
  scene.FindObjectsOfType(all);
  std::vector<const NutInfo*> loose;
  for (const NutInfo* nut : all)
    if (!nut->isPlaced) loose.push_back(nut);
  return loose;
}

// Whether a probe of a loose nut can meet anything that moves with the queue, at any place
// it can take. A cast that meets a shape on its own meets it whatever else is there, and a
// shape it never meets alone it never meets at all, so one cast against all such shapes
// at once answers for every play state.
bool QueueCanCover(const Model& model) {
  physics::PhysicsIndex index;
  for (std::size_t j = 0; j < model.bolts.size(); ++j) {
    const ModelBolt& bolt = model.bolts[j];
    for (std::size_t c = 0; c <= j; ++c)
      for (const BoltCollider& collider : bolt.colliders)
        index.Add(Shifted(collider.shape, BoltX(model, j, int(c)) - bolt.x),
                  std::uint32_t(collider.layer), 0);
    const float dx = BoltX(model, j, int(j)) - bolt.x;
    for (std::size_t k = 0; k < bolt.places.size() && k < kBoltCapacity; ++k)
      for (const ModelNut& nut : model.nuts) {
        const physics::Transform pose{bolt.places[k] + glm::vec3(dx, 0.0f, 0.0f),
                                      model.placedRotation, nut.scale};
        index.Add(ShapeAt(*nut.collider, pose), std::uint32_t(nut.layer), 0);
      }
  }
  const glm::quat level(1.0f, 0.0f, 0.0f, 0.0f);
  for (const ModelNut& nut : model.nuts)
    if (index.BoxCast(nut.position, nut.probeHalfExtents, glm::vec3(0.0f, 1.0f, 0.0f), level,
                      std::numeric_limits<float>::infinity(), physics::kAllLayers))
      return true;
  return false;
}

// The abstract level, or false with the reason it cannot be made.
bool BuildModel(const Scene& scene, const InputManagerBolt& game, Model& model, std::string& why) {
  const std::vector<const BoltInfo*> queue = Queue(game);
  if (queue.empty()) {
    why = "no bolt queue to play";
    return false;
  }
  const std::vector<const NutInfo*> nuts = LooseNuts(scene);
  if (nuts.empty()) {
    why = "no nut to play";
    return false;
  }
  if (nuts.size() > kMaxNuts) {
    why = "the search takes at most " + std::to_string(kMaxNuts) + " nuts, the level has " +
          std::to_string(nuts.size());
    return false;
  }
  model.placedRotation = EulerToQuat(glm::vec3(0.0f, 360.0f, 0.0f));

  std::unordered_set<const Collider*> moving;
  for (const NutInfo* info : nuts) {
    const GameObject& object = info->gameObject();
    const Collider* collider = object.GetComponent<Collider>();
    // The probe switches a nut's collider on whenever the nut is uncovered, whatever the
    // scene says; a nut without one, or without the tag, is never picked.
    if (!collider || !object.activeInHierarchy() || object.tag != "Selectable") continue;
    ModelNut nut;
    nut.object = &object;
    nut.path = object.Path();
    nut.colour = ColourOf(info->nutColor);
    nut.collider = collider;
    nut.shape = collider->WorldShape();
    nut.layer = object.layer();
    nut.position = object.transform().Position();
    nut.probeHalfExtents =
        glm::vec3(info->boxWidth / 2.0f, info->boxHeight / 2.0f, info->boxWidth / 2.0f);
    nut.scale = object.transform().LossyScale();
    model.nuts.push_back(std::move(nut));
    moving.insert(collider);
  }
  if (model.nuts.empty()) {
    why = "no nut that a tap can pick (a collider and the tag \"Selectable\")";
    return false;
  }

  for (const BoltInfo* info : queue) {
    ModelBolt bolt;
    bolt.info = info;
    bolt.colour = ColourOf(info->boltColor);
    bolt.x = info->transform().Position().x;
    for (const Ref<Transform>& place : info->nutPos)
      bolt.places.push_back(place ? place->Position() : info->transform().Position());
    std::vector<Collider*> colliders;
    info->gameObject().GetComponentsInChildren(colliders);
    for (const Collider* c : colliders)
      if (UsableCollider(c) && moving.insert(c).second)
        bolt.colliders.push_back({c->WorldShape(), c->gameObject().layer()});
    model.bolts.push_back(std::move(bolt));
  }

  std::vector<GameObject*> all;
  scene.AllObjects(all);
  for (const GameObject* object : all) {
    std::vector<Collider*> colliders;
    object->GetComponents(colliders);
    for (const Collider* c : colliders)
      if (UsableCollider(c) && !moving.count(c))
        model.statics.push_back({c->WorldShape(), object->layer()});
  }
  for (std::size_t i = 0; i < model.nuts.size(); ++i)
    if (model.nuts[i].colour != kNoColour)
      model.colourMask[std::size_t(model.nuts[i].colour)] |= std::uint64_t(1) << i;
  model.queueCovers = QueueCanCover(model);
  return true;
}

const InputManagerBolt* GameOf(const Scene& scene) {
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  for (const GameObject* object : all)
    if (const auto* game = object->GetComponent<InputManagerBolt>()) return game;
  return nullptr;
}

// ---------------------------------------------------------------- the data checks

void CheckBolts(const InputManagerBolt& game, const std::vector<const BoltInfo*>& queue,
                LintReport& report) {
  const std::string at = At(game.gameObject(), "InputManagerBolt");
  const Transform* parent = game.boltParent.Get();
  if (!parent) {
    report.Add(at + "boltParent is not set: there is no bolt queue");
    return;
  }
  for (const Transform* child : parent->Children())
    if (!child->gameObject().GetComponent<BoltInfo>())
      report.Add(at + "the child " + Quote(child->gameObject().Path()) +
                 " of boltParent has no BoltInfo and is left out of the queue");
  if (queue.empty()) {
    report.Add(at + "boltParent " + Quote(parent->gameObject().Path()) +
               " has no active bolt: the level has nothing to play");
    return;
  }
  const float frontX = queue.front()->transform().Position().x;
  if (std::abs(frontX) > 1e-4f)
    report.Add(At(queue.front()->gameObject(), "BoltInfo") + "the front bolt stands at world X " +
               Number(frontX) + "; the queue moves each new front bolt to X 0");

  for (const BoltInfo* bolt : queue) {
    const std::string b = At(bolt->gameObject(), "BoltInfo");
    const int colour = ColourOf(bolt->boltColor);
    if (colour == kNoColour) {
      report.Add(b + "boltColor is outside the palette");
    } else if (static_cast<int>(bolt->current_Mat.size()) <= colour) {
      report.Add(b + "current_Mat has " + std::to_string(bolt->current_Mat.size()) +
                 " materials; colour " + ColourName(colour) + " needs " +
                 std::to_string(colour + 1));
    }
    if (bolt->childRenderers.empty())
      report.Add(b + "childRenderers is empty: the bolt never shows its colour");
    if (bolt->nutPos.size() != kBoltCapacity)
      report.Add(b + "nutPos lists " + std::to_string(bolt->nutPos.size()) +
                 " places; a bolt takes three nuts");
    for (std::size_t k = 0; k < bolt->nutPos.size(); ++k) {
      const Transform* place = bolt->nutPos[k].Get();
      if (!place) {
        report.Add(b + "nutPos[" + std::to_string(k) + "] is not set");
      } else if (place != &bolt->transform() && !place->IsChildOf(bolt->transform())) {
        report.Add(b + "nutPos[" + std::to_string(k) + "] " + Quote(place->gameObject().Path()) +
                   " is not part of the bolt, so its nuts do not vanish with it");
      }
    }
    if (!bolt->currentComingNut.empty() || !bolt->tempList.empty())
      report.Add(b + "currentComingNut and tempList must be empty in the scene");
  }
}

void CheckNuts(const Scene& scene, const std::vector<const BoltInfo*>& queue, LintReport& report) {
  std::array<int, kPaletteNames.size()> nutCount{};
  std::array<int, kPaletteNames.size()> boltCount{};
  for (const NutInfo* nut : LooseNuts(scene)) {
    const GameObject& object = nut->gameObject();
    const std::string at = At(object, "NutInfo");
    if (object.tag != "Selectable")
      report.Add(at + "the nut is tagged " + Quote(object.tag) +
                 ", not \"Selectable\": a tap never picks it");
    const Collider* collider = object.GetComponent<Collider>();
    if (!collider)
      report.Add(at + "the nut has no collider on its own object: a tap never picks it");
    if (nut->boxWidth <= 0.0f || nut->boxHeight <= 0.0f)
      report.Add(at + "boxWidth and boxHeight must be positive for the cover probe");
    if (!object.GetComponentInChildren<MeshRenderer>(true))
      report.Add(at + "the nut has no MeshRenderer to show its colour");
    const int colour = ColourOf(nut->nutColor);
    if (colour == kNoColour) {
      report.Add(at + "nutColor is outside the palette");
      continue;
    }
    if (static_cast<int>(nut->current_Mat.size()) <= colour)
      report.Add(at + "current_Mat has " + std::to_string(nut->current_Mat.size()) +
                 " materials; colour " + ColourName(colour) + " needs " +
                 std::to_string(colour + 1));
    ++nutCount[static_cast<std::size_t>(colour)];
  }
  for (const BoltInfo* bolt : queue)
    if (const int colour = ColourOf(bolt->boltColor); colour != kNoColour)
      ++boltCount[static_cast<std::size_t>(colour)];
  if (std::all_of(nutCount.begin(), nutCount.end(), [](int n) { return n == 0; }))
    report.Add("the level has no loose nut of a palette colour to play");
  for (std::size_t c = 0; c < kPaletteNames.size(); ++c) {
    const int wanted = 3 * boltCount[c];
    if (nutCount[c] == wanted) continue;
    const std::string name = ColourName(static_cast<int>(c));
    report.Add("the level has " + std::to_string(nutCount[c]) + " " + name + " nut" +
               (nutCount[c] == 1 ? "" : "s") + " for " + std::to_string(boltCount[c]) + " " + name +
               " bolt" + (boltCount[c] == 1 ? "" : "s") + "; three nuts a bolt make " +
               std::to_string(wanted));
  }
}

void CheckPanels(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  const BoltSortGameManager* manager = nullptr;
  for (const GameObject* object : all)
    if ((manager = object->GetComponent<BoltSortGameManager>())) break;
  if (!manager) {
    report.Add("no BoltSortGameManager: neither the win nor the loss is shown");
    return;
  }
  const std::string at = At(manager->gameObject(), "BoltSortGameManager");
  for (const auto& [field, panel] : {std::pair{"winPanel", manager->winPanel.Get()},
                                     std::pair{"loosePanel", manager->loosePanel.Get()}}) {
    if (!panel)
      report.Add(at + std::string(field) + " is not set");
    else if (!panel->GetComponent<CanvasGroup>())
      report.Add(at + std::string(field) + " " + Quote(panel->Path()) +
                 " has no CanvasGroup to fade in");
  }
  bool camera = false;
  for (const GameObject* object : all)
    if (object->tag == "MainCamera" && object->activeInHierarchy() &&
        object->GetComponent<Camera>())
      camera = true;
  if (!camera)
    report.Add(
        "no active camera tagged \"MainCamera\": the game casts its pick ray from the main "
        "camera");
}

}  // namespace

void CheckBoltSortLevel(const Scene& scene, LintReport& report) {
  const InputManagerBolt* game = GameOf(scene);
  if (!game) return;
  const std::string at = At(game->gameObject(), "InputManagerBolt");
  if (game->boxPos.size() != kBoxCount)
    report.Add(at + "boxPos lists " + std::to_string(game->boxPos.size()) +
               " places; the game uses six boxes");
  for (std::size_t i = 0; i < game->boxPos.size(); ++i)
    if (!game->boxPos[i]) report.Add(at + "boxPos[" + std::to_string(i) + "] is not set");
  if (!game->nuts.empty() || !game->comingBolts.empty() || game->isGameOver)
    report.Add(at + "nuts and comingBolts must be empty and isGameOver clear in the scene");
  const std::vector<const BoltInfo*> queue = Queue(*game);
  CheckBolts(*game, queue, report);
  CheckNuts(scene, queue, report);
  CheckPanels(scene, report);

  // Without a queue or nuts there is nothing to search, and the findings above say so.
  if (queue.empty() || LooseNuts(scene).empty()) return;
  const BoltSortSolution solution = SolveBoltSortLevel(scene);
  if (!solution.won) report.Add(at + solution.why);
}

BoltSortSolution SolveBoltSortLevel(const Scene& scene) {
  BoltSortSolution out;
  const InputManagerBolt* game = GameOf(scene);
  if (!game) {
    out.why = "the scene has no InputManagerBolt";
    return out;
  }
  Model model;
  if (!BuildModel(scene, *game, model, out.why)) return out;
  Search(model).Run(out);
  return out;
}

BoltSortSolution ReplayBoltSortTaps(const Scene& scene, const std::vector<std::string>& paths) {
  BoltSortSolution out;
  const InputManagerBolt* game = GameOf(scene);
  Model model;
  if (!game) {
    out.why = "the scene has no InputManagerBolt";
    return out;
  }
  if (!BuildModel(scene, *game, model, out.why)) return out;
  PlayState state;
  for (std::size_t i = 0; i < model.nuts.size(); ++i) state.loose |= std::uint64_t(1) << i;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const std::string tap = "tap " + std::to_string(k + 1) + " " + Quote(paths[k]);
    const auto nut = std::find_if(model.nuts.begin(), model.nuts.end(),
                                  [&](const ModelNut& n) { return n.path == paths[k]; });
    if (nut == model.nuts.end()) {
      out.why = tap + ": no loose nut at that path";
      return out;
    }
    const int i = static_cast<int>(nut - model.nuts.begin());
    const std::uint64_t pickable = Pickable(model, state);
    if (!(pickable >> i & 1u)) {
      out.why = tap + ": the nut cannot be picked then (picked before, or covered)";
      return out;
    }
    Outcome outcome = Outcome::Playing;
    const int clears = Tap(model, state, i, outcome);
    out.taps.push_back({paths[k], clears, PathsOf(model, pickable)});
    ++out.states;
    if (outcome == Outcome::Lost) {
      out.why = tap + ": the sixth box is filled and the level is lost";
      return out;
    }
    if (outcome == Outcome::Won) {
      out.won = k + 1 == paths.size();
      if (!out.won) out.why = tap + ": the level is won before the last tap";
      return out;
    }
  }
  out.why = "the taps clear " + std::to_string(state.cleared) + " of " +
            std::to_string(model.bolts.size()) + " bolts: the level is not won";
  return out;
}

int PrintBoltSortSolution(const std::filesystem::path& content, const std::string& file,
                          std::ostream& out, std::ostream& err) {
  World world;
  ContentStore store(world, content);
  Scene scene(world, file, 0);
  std::vector<std::string> problems;
  if (!store.BuildScene(file, scene, problems)) {
    for (const std::string& p : problems) err << p << "\n";
    return 2;
  }
  if (!GameOf(scene)) {
    err << "pieces lint: " << ContentStore::DisplayName(file)
        << " has no InputManagerBolt: it is no bolt sort level\n";
    return 2;
  }
  const auto begin = std::chrono::steady_clock::now();
  const BoltSortSolution solution = SolveBoltSortLevel(scene);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (!solution.won) {
    err << ContentStore::DisplayName(file) << ": " << solution.why << "\n";
    return 1;
  }
  for (const BoltSortTap& tap : solution.taps) out << tap.path << "\n";
  err << "pieces lint: " << ContentStore::DisplayName(file) << " is won in " << solution.taps.size()
      << " taps (" << solution.states << " play states, " << Number(ms) << " ms)\n";
  return 0;
}

}  // namespace pieces
