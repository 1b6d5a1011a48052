// The shelf sort game's invariants. Every piece is on exactly one shelf's list, once; no
// piece is lost or made; at rest a piece stands on a slot of its shelf (the pieces left on a
// shelf do not close up, so any of its slots), down at Z 0 or lifted to Z -1; and no two
// pieces stand on one place.
//
// A lifted piece need not be in the selection: a put-back that completes empties whatever
// selection there is then, also one made by a pick during its 0.1 s, whose pieces stay up
// until their shelf is tapped again. That is the game's rule, so it is not a fault here.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "game/shelfsort/shelf_sort.h"

namespace pieces {

namespace {

constexpr float kDown = 0.0f;     // world Z of a piece on its shelf
constexpr float kLifted = -1.0f;  // world Z of a lifted piece

class ShelfSortCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const SelectManager* select = FindKept(select_, scene);
    if (!select) return std::nullopt;
    const std::vector<Origami*> pieces = AllWith<Origami>(scene);
    if (firstLook_) {
      firstLook_ = false;
      pieceCount_ = pieces.size();
    }
    if (pieces.size() != pieceCount_)
      return Broken(invariant::kCount, &select->gameObject(),
                    std::to_string(pieces.size()) + " pieces in the scene; the level began with " +
                        std::to_string(pieceCount_));

    std::unordered_map<std::uint64_t, const Shelfs*> shelfOf;
    for (const Shelfs* shelf : AllWith<Shelfs>(scene))
      for (std::size_t k = 0; k < shelf->origamis.size(); ++k) {
        const Origami* piece = shelf->origamis[k].Get();
        if (!piece)
          return Broken(invariant::kCount, &shelf->gameObject(),
                        "piece " + std::to_string(k) + " of its list is gone");
        const auto [it, fresh] = shelfOf.emplace(KeyOf(*piece), shelf);
        if (!fresh)
          return Broken(invariant::kListedTwice, &piece->gameObject(),
                        "listed by " + PathOf(&it->second->gameObject()) + " and by " +
                            PathOf(&shelf->gameObject()));
      }

    std::vector<const GameObject*> resting;
    for (const Origami* piece : pieces) {
      const GameObject& object = piece->gameObject();
      const auto it = shelfOf.find(KeyOf(*piece));
      if (it == shelfOf.end()) return Broken(invariant::kCount, &object, "on no shelf: lost");
      if (auto v = scales_.Observe(object, motion)) return v;
      if (!motion.Resting(object) || !object.activeInHierarchy()) continue;
      const Shelfs& shelf = *it->second;
      const glm::vec3 at = object.transform().Position();
      const bool onSlot = std::any_of(
          shelf.stackPos.begin(), shelf.stackPos.end(), [&](const Ref<Transform>& slot) {
            return slot && std::abs(slot->Position().x - at.x) <= kPlaceTolerance &&
                   std::abs(slot->Position().y - at.y) <= kPlaceTolerance;
          });
      const bool down = std::abs(at.z - kDown) <= kPlaceTolerance;
      const bool lifted = std::abs(at.z - kLifted) <= kPlaceTolerance;
      if (!onSlot || !(down || lifted))
        return Broken(invariant::kOffPlace, &object,
                      "rests at " + Describe(at) +
                          (onSlot ? ", neither down on its shelf nor lifted"
                                  : ", on no slot of " + PathOf(&shelf.gameObject())));
      resting.push_back(&object);
    }
    // Seen from the front: two pieces on one slot are one inside the other, lifted or not.
    for (std::size_t a = 0; a < resting.size(); ++a)
      for (std::size_t b = a + 1; b < resting.size(); ++b) {
        const glm::vec3 p = resting[a]->transform().Position();
        const glm::vec3 q = resting[b]->transform().Position();
        if (std::abs(p.x - q.x) <= kPlaceTolerance && std::abs(p.y - q.y) <= kPlaceTolerance)
          return Broken(invariant::kOnePlace, resting[b],
                        "stands on the place of " + PathOf(resting[a]) + " " + Describe(p));
      }
    return std::nullopt;
  }

 private:
  Ref<SelectManager> select_;
  bool firstLook_ = true;
  std::size_t pieceCount_ = 0;
  ScaleMemory scales_;
};

}  // namespace

void RegisterShelfSortCheck() {
  AddGameCheck(
      {"shelfsort",
       [](const Scene& scene) { return scene.FindObjectOfType<SelectManager>() != nullptr; },
       [] { return std::make_unique<ShelfSortCheck>(); }});
}

}  // namespace pieces
