/*
 * Plays a boltsort level's rules on plain data instead of stepping the scene. BuildModel copies
 * out the loose nuts, the bolt queue and the fixed colliders once; after that only a PlayState
 * changes, with Pickable telling which nuts a tap can reach in it and Tap applying one. The model
 * keeps pointers to scene objects and colliders, so the scene must outlive it and stay unchanged.
 * ReplayBoltSortTaps runs this cycle over a given list of taps, and CoverKeyOf gives a key under
 * which states with the same Pickable answer can be matched.
 */
#include "game/boltsort/authoring/bolt_model.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/physics/colliders.h"
#include "game/boltsort/authoring/boltsort_lint.h"
#include "game/boltsort/input_manager_bolt.h"

namespace pieces::boltsort {

namespace {

// A collider's world shape when its object stands at pose w, as Collider::WorldShape
// gives it for the object's own pose.
physics::Shape ShapeAt(const Collider& c, const physics::Transform& w) {
  if (const auto* box = dynamic_cast<const BoxCollider*>(&c))
    return physics::MakeBox(c.center, box->size, w);
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c))
    return physics::MakeSphere(c.center, sphere->radius, w);
  // Whatever is neither a box nor a sphere is taken for a capsule without a check, so a further
  // collider type needs its own branch above.
  const auto* capsule = static_cast<const CapsuleCollider*>(&c);
  const auto axis = static_cast<physics::Axis>(std::clamp(capsule->direction, 0, 2));
  return physics::MakeCapsule(c.center, capsule->radius, capsule->height, axis, w);
}

physics::Shape Shifted(physics::Shape shape, float dx) {
  std::visit(
      [dx](auto& s) {
        using S = std::decay_t<decltype(s)>;
        // A capsule is held as two end points and has no center, so both ends must move by the
        // same amount to keep its length.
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

// Where bolt j stands once `cleared` bolts have gone: each clear moves every later bolt to
// the place of the one ahead of it.
float BoltX(const Model& model, std::size_t j, int cleared) {
  // With two bolts cleared, bolt 5 stands at the x of bolts[3]. j must be at least cleared, or the
  // unsigned subtraction wraps.
  return model.bolts[j - static_cast<std::size_t>(cleared)].x;
}

// Whether a probe of a loose nut can meet anything that moves with the queue, at any place
// it can take. A cast that meets a shape on its own meets it whatever else is there, and a
// shape it never meets alone it never meets at all, so one cast against all such shapes
// at once answers for every play state.
bool QueueCanCover(const Model& model) {
  physics::PhysicsIndex index;
  for (std::size_t j = 0; j < model.bolts.size(); ++j) {
    const ModelBolt& bolt = model.bolts[j];
    // Bolt j can have had 0 to j bolts cleared ahead of it while it still stands, so its colliders
    // are added at each of those places.
    for (std::size_t c = 0; c <= j; ++c)
      for (const BoltCollider& collider : bolt.colliders)
        index.Add(Shifted(collider.shape, BoltX(model, j, int(c)) - bolt.x),
                  std::uint32_t(collider.layer), 0);
    // Nuts go only onto the front bolt, and bolt j is in front once j bolts are cleared, so this
    // dx brings it to the x of bolts[0].
    const float dx = BoltX(model, j, int(j)) - bolt.x;
    for (std::size_t k = 0; k < bolt.places.size() && k < kBoltCapacity; ++k)
      for (const ModelNut& nut : model.nuts) {
        const physics::Transform pose{bolt.places[k] + glm::vec3(dx, 0.0f, 0.0f),
                                      model.placedRotation, nut.scale};
        // Each nut is tried at each place whatever its colour, so the answer may be true for a
        // cover that play never produces, but not false for one that it does.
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

}  // namespace

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Both overloads map onto the same palette index, which lets Tap compare a nut's colour with a
// bolt's directly. A value outside the palette becomes kNoColour and must not be used as an index.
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

// Returns a mask with bit i set when nut i is loose and no collider lies above it. The physics
// index is built afresh from the state, so nothing carries over between calls.
std::uint64_t Pickable(const Model& model, const PlayState& state) {
  physics::PhysicsIndex index;
  // An id that no nut index equals, so a probe that meets a fixed piece, a bolt or a placed nut
  // counts as covered.
  constexpr std::uint32_t kOther = std::numeric_limits<std::uint32_t>::max();
  for (const StaticCollider& s : model.statics) index.Add(s.shape, std::uint32_t(s.layer), kOther);
  for (std::size_t j = static_cast<std::size_t>(state.cleared); j < model.bolts.size(); ++j) {
    const ModelBolt& bolt = model.bolts[j];
    const float dx = BoltX(model, j, state.cleared) - bolt.x;
    for (const BoltCollider& c : bolt.colliders)
      index.Add(Shifted(c.shape, dx), std::uint32_t(c.layer), kOther);
  }
  // Once the last bolt is cleared there is no front bolt to read.
  if (static_cast<std::size_t>(state.cleared) < model.bolts.size()) {
    const ModelBolt& bolt = model.bolts[static_cast<std::size_t>(state.cleared)];
    const float dx = BoltX(model, static_cast<std::size_t>(state.cleared), state.cleared) - bolt.x;
    for (std::size_t k = 0; k < state.onBolt.size() && k < bolt.places.size(); ++k) {
      // A nut that moved here from a box has its collider off and blocks no probe.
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
  // A nut's entry holds a value exactly while its collider is in the index; the loop below keeps
  // the two in step.
  std::vector<std::optional<physics::ProxyId>> proxy(n);
  for (std::size_t i = 0; i < n; ++i)
    if (state.loose >> i & 1u)
      proxy[i] = index.Add(model.nuts[i].shape, std::uint32_t(model.nuts[i].layer),
                           static_cast<std::uint32_t>(i));
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::quat level(1.0f, 0.0f, 0.0f, 0.0f);
  // Suppose A lies over B and B over C, but A not over C, probed in the order C, B, A. The first
  // round turns C off and then B, the second turns C back on because B is gone, and the third
  // changes nothing and ends the loop. The round limit leaves room for one change of level per
  // nut.
  for (std::size_t round = 0; round <= n + 1; ++round) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(state.loose >> i & 1u)) continue;
      const ModelNut& nut = model.nuts[i];
      const auto hit = index.BoxCast(nut.position, nut.probeHalfExtents, up, level,
                                     std::numeric_limits<float>::infinity(), physics::kAllLayers);
      // A nut whose cast reports its own collider is still uncovered; only another piece above
      // turns it off.
      const bool on = !(hit && hit->userData != static_cast<std::uint32_t>(i));
      if (on == proxy[i].has_value()) continue;
      changed = true;
      if (on) {
        proxy[i] = index.Add(nut.shape, std::uint32_t(nut.layer), static_cast<std::uint32_t>(i));
      } else {
        // The index changes within the round, so nuts probed later in the same round already see
        // this one gone.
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

// Applies a tap on nut i and returns how many bolts it cleared. It does not check that the nut can
// be picked: the caller asks Pickable first, with the state as it was before the tap.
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
    // Filling the last box loses at once; a box is emptied only when a bolt clears, which a boxed
    // nut cannot bring about.
    if (state.boxes.size() >= kBoxCount) outcome = Outcome::Lost;
    return 0;
  }
  state.onBolt.push_back({i, true});
  int clears = 0;
  // A clear can set off another: if the boxes hold kBoltCapacity nuts of the next bolt's colour,
  // they fill it straight away, the loop runs again and the tap returns 2.
  while (state.onBolt.size() >= kBoltCapacity) {
    ++clears;
    ++state.cleared;
    state.onBolt.clear();
    // Must come before the next bolt's colour is read, since cleared is then past the end of the
    // queue.
    if (state.cleared >= boltCount) {
      outcome = Outcome::Won;
      return clears;
    }
    const int wanted = model.bolts[static_cast<std::size_t>(state.cleared)].colour;
    // Nuts leave the boxes in the order they entered; matching ones beyond the bolt's capacity
    // stay boxed, in order.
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

// States with equal keys have equal Pickable results. The boxes are left out because a boxed nut
// has no collider in that test.
std::string CoverKeyOf(const Model& model, const PlayState& s) {
  std::string key(reinterpret_cast<const char*>(&s.loose), sizeof s.loose);
  // When nothing in the queue can meet a probe, the set of loose nuts alone decides what is
  // covered, and more states share a key.
  if (!model.queueCovers) return key;
  // The count and the nut indices take one byte each, which tells values apart only within a range
  // of 256.
  key += static_cast<char>(s.cleared);
  for (const BoltNut& b : s.onBolt) {
    key += static_cast<char>(b.nut);
    key += b.colliderOn ? '+' : '-';
  }
  return key;
}

std::vector<std::string> PathsOf(const Model& model, std::uint64_t mask) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < model.nuts.size(); ++i)
    if (mask >> i & 1u) paths.push_back(model.nuts[i].path);
  return paths;
}

// The order of the direct children is the order of play. Without a parent the queue is empty,
// which BuildModel reports as a failure.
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

std::vector<const NutInfo*> LooseNuts(const Scene& scene) {
  std::vector<NutInfo*> all;
  scene.FindObjectsOfType(all);
  std::vector<const NutInfo*> loose;
  for (const NutInfo* nut : all)
    if (!nut->isPlaced) loose.push_back(nut);
  return loose;
}

// Fills an empty model, since it only appends; on failure it returns false with the reason in why.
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
  // States hold the nuts as bits of one 64-bit mask. The limit is checked on all loose nuts,
  // before those that cannot be picked are dropped.
  if (nuts.size() > kMaxNuts) {
    why = "the search takes at most " + std::to_string(kMaxNuts) + " nuts, the level has " +
          std::to_string(nuts.size());
    return false;
  }
  // A full turn equals no turn, so a nut on a bolt stands unrotated whatever its loose rotation
  // was.
  model.placedRotation = EulerToQuat(glm::vec3(0.0f, 360.0f, 0.0f));

  // Colliders already claimed by a nut or a bolt. The order matters: nuts claim first, then bolts,
  // and what remains counts as fixed. A nut skipped below claims nothing, so its collider, if
  // usable, still blocks probes.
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
    // boxWidth serves both x and z: a width of 1 and a height of 0.5 give half extents of (0.5,
    // 0.25, 0.5).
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
    // An unset place falls back to the bolt's own position, so places keeps the same indices as
    // nutPos.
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
  // Nuts 0 and 3 of colour 2 make colourMask[2] equal to 9. Nuts without a palette colour are in
  // no mask.
  for (std::size_t i = 0; i < model.nuts.size(); ++i)
    if (model.nuts[i].colour != kNoColour)
      model.colourMask[std::size_t(model.nuts[i].colour)] |= std::uint64_t(1) << i;
  // Comes last because it reads the finished nuts, bolts and placed rotation.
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

}  // namespace pieces::boltsort

namespace pieces {

using namespace boltsort;

// Stops at the first tap that fails, loses or wins. A losing tap is still recorded in taps, while
// one that cannot be made is not.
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
    // Taken before Tap changes the state, because it both checks this tap and is recorded as the
    // choice the player had.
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
      // The list must end exactly at the win: winning on tap 4 of 5 leaves won false.
      out.won = k + 1 == paths.size();
      if (!out.won) out.why = tap + ": the level is won before the last tap";
      return out;
    }
  }
  // Reached when the taps run out with the level still open, an empty list included.
  out.why = "the taps clear " + std::to_string(state.cleared) + " of " +
            std::to_string(model.bolts.size()) + " bolts: the level is not won";
  return out;
}

}  // namespace pieces
