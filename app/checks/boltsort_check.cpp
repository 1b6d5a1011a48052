// The bolt sort game's invariants. A nut is loose (where the level put it), on one bolt (at
// the place of its index in the bolt's nuts) or in one holding box (at the box of its index
// in the waiting nuts), never two of these; no nut is lost or made; a bolt holds at most
// three nuts and the boxes at most six.
#include "app/checks/game_checks.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/world.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/boltsort/nuts_and_bolts.h"

namespace pieces {

namespace {

constexpr std::size_t kBoltCapacity = 3;
constexpr std::size_t kBoxCount = 6;

// Where a listed nut belongs.
struct Listing {
  const BoltInfo* bolt = nullptr;  // on this bolt, or in a box when none
  std::size_t index = 0;
};

class BoltSortCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const InputManagerBolt* game = FindKept(game_, scene);
    if (!game) return std::nullopt;
    const std::vector<NutInfo*> nuts = AllWith<NutInfo>(scene);
    if (firstLook_) {
      firstLook_ = false;
      nutCount_ = nuts.size();
      for (const NutInfo* nut : nuts) loosePlace_[KeyOf(*nut)] = nut->transform().Position();
    }
    if (nuts.size() != nutCount_)
      return Broken(invariant::kCount, &game->gameObject(),
                    std::to_string(nuts.size()) + " nuts in the scene; the level began with " +
                        std::to_string(nutCount_));

    // Every list a nut can be on: each bolt's nuts, and the nuts waiting in the boxes.
    std::unordered_map<std::uint64_t, Listing> listed;
    auto list = [&](const Ref<Transform>& entry, const BoltInfo* bolt, std::size_t index,
                    const GameObject& owner) -> std::optional<Violation> {
      const Transform* nut = entry.Get();
      if (!nut)
        return Broken(invariant::kCount, &owner,
                      "entry " + std::to_string(index) + " of its nuts is gone");
      const auto [it, fresh] = listed.emplace(KeyOf(nut->gameObject()), Listing{bolt, index});
      if (fresh) return std::nullopt;
      const Listing& first = it->second;
      return Broken(invariant::kListedTwice, &nut->gameObject(),
                    "listed by " + Where(first) + " and by " + Where(Listing{bolt, index}));
    };
    for (const BoltInfo* bolt : AllWith<BoltInfo>(scene)) {
      if (bolt->currentComingNut.size() > kBoltCapacity)
        return Broken(invariant::kCount, &bolt->gameObject(),
                      "holds " + std::to_string(bolt->currentComingNut.size()) + " nuts");
      for (std::size_t k = 0; k < bolt->currentComingNut.size(); ++k)
        if (auto v = list(bolt->currentComingNut[k], bolt, k, bolt->gameObject())) return v;
      for (const Ref<Transform>& arrived : bolt->tempList) {
        const bool assigned =
            std::find(bolt->currentComingNut.begin(), bolt->currentComingNut.end(), arrived) !=
            bolt->currentComingNut.end();
        if (!assigned)
          return Broken(invariant::kListedTwice, &bolt->gameObject(),
                        "counts " + PathOf(arrived ? &arrived->gameObject() : nullptr) +
                            " as arrived but was not given it");
      }
    }
    if (game->nuts.size() > kBoxCount)
      return Broken(invariant::kCount, &game->gameObject(),
                    std::to_string(game->nuts.size()) + " nuts wait in six boxes");
    for (std::size_t i = 0; i < game->nuts.size(); ++i)
      if (auto v = list(game->nuts[i], nullptr, i, game->gameObject())) return v;

    for (const NutInfo* info : nuts) {
      const GameObject& nut = info->gameObject();
      const auto it = listed.find(KeyOf(nut));
      if (info->isPlaced && it == listed.end())
        return Broken(invariant::kCount, &nut, "picked, but on no bolt and in no box");
      if (!info->isPlaced && it != listed.end())
        return Broken(invariant::kListedTwice, &nut, "loose, yet listed by " + Where(it->second));
      if (auto v = scales_.Observe(nut, motion)) return v;
      // A nut on a cleared bolt went with it; one in flight is on its way.
      if (!nut.activeInHierarchy() || !motion.Resting(nut)) continue;
      glm::vec3 place;
      std::string what;
      if (it == listed.end()) {
        place = loosePlace_[KeyOf(*info)];
        what = "where the level put it";
      } else if (const BoltInfo* bolt = it->second.bolt) {
        const std::size_t k = it->second.index;
        const Transform* slot = k < bolt->nutPos.size() ? bolt->nutPos[k].Get() : nullptr;
        if (!slot) continue;  // the game logs a bolt without the place
        place = slot->Position();
        what = "nut place " + std::to_string(k) + " of " + PathOf(&bolt->gameObject());
      } else {
        const std::size_t i = it->second.index;
        const Transform* box = i < game->boxPos.size() ? game->boxPos[i].Get() : nullptr;
        if (!box) continue;
        place = box->Position();
        what = "box " + std::to_string(i);
      }
      if (!Near(nut.transform().Position(), place))
        return Broken(invariant::kOffPlace, &nut,
                      "rests at " + Describe(nut.transform().Position()) + ", not at " + what +
                          " " + Describe(place));
    }
    for (const BoltInfo* bolt : AllWith<BoltInfo>(scene))
      if (auto v = scales_.Observe(bolt->gameObject(), motion)) return v;
    return std::nullopt;
  }

 private:
  static std::string Where(const Listing& l) {
    if (l.bolt) return PathOf(&l.bolt->gameObject()) + " (nut " + std::to_string(l.index) + ")";
    return "box " + std::to_string(l.index);
  }

  Ref<InputManagerBolt> game_;
  bool firstLook_ = true;
  std::size_t nutCount_ = 0;
  std::unordered_map<std::uint64_t, glm::vec3> loosePlace_;
  ScaleMemory scales_;
};

}  // namespace

void RegisterBoltSortCheck() {
  AddGameCheck(
      {"boltsort",
       [](const Scene& scene) { return scene.FindObjectOfType<InputManagerBolt>() != nullptr; },
       [] { return std::make_unique<BoltSortCheck>(); }});
}

}  // namespace pieces
