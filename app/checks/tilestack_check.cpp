// The tile stack game's invariants. No tile is lost or made; a stack position holds no more
// tiles than it has slots; a tile at rest lies where the level put it until it is first
// placed, and on the slot a stack lists it on; two visible tiles never rest on one place.
//
// A tile is listed once at most: the top tile of a stack picked again leaves it before it is
// placed anew.
//
// Scale: a tile the game has cleared off a stack (listed no more) rests shrunk to nothing once
// its shrink has begun (a clear empties the stack's list at once and shrinks its tiles one
// after another; a cleared tile cannot be picked again); every other tile, loose or on a
// stack, at the scale the level gave it.
#include <unordered_map>
#include <vector>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "game/common/hexa_tiles.h"
#include "game/tilestack/input_manager.h"
#include "game/tilestack/stack_manager.h"

namespace pieces {

namespace {

struct Slot {
  std::size_t position;
  std::size_t index;
};

class TileStackCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const StackManager* stacks = FindKept(stacks_, scene);
    if (!stacks) return std::nullopt;
    const std::vector<Tiles*> tiles = AllWith<Tiles>(scene);
    if (firstLook_) {
      firstLook_ = false;
      tileCount_ = tiles.size();
      for (const Tiles* tile : tiles) {
        loosePlace_[KeyOf(*tile)] = tile->transform().Position();
        levelScale_[KeyOf(*tile)] = tile->transform().LocalScale();
      }
    }
    if (tiles.size() != tileCount_)
      return Broken(invariant::kCount, &stacks->gameObject(),
                    std::to_string(tiles.size()) + " tiles in the scene; the level began with " +
                        std::to_string(tileCount_));

    std::unordered_map<std::uint64_t, std::vector<Slot>> listed;
    for (std::size_t p = 0; p < stacks->stackPositions.size(); ++p) {
      const StackManager::StackPositions& position = stacks->stackPositions[p];
      if (position.tiles.size() > position.stackPos.size())
        return Broken(invariant::kCount, &stacks->gameObject(),
                      "stack position " + std::to_string(p) + " lists " +
                          std::to_string(position.tiles.size()) + " tiles on " +
                          std::to_string(position.stackPos.size()) + " slots");
      for (std::size_t k = 0; k < position.tiles.size(); ++k) {
        const Tiles* tile = position.tiles[k].Get();
        if (!tile)
          return Broken(
              invariant::kCount, &stacks->gameObject(),
              "tile " + std::to_string(k) + " of stack position " + std::to_string(p) + " is gone");
        listed[KeyOf(*tile)].push_back({p, k});
      }
    }

    std::vector<const Tiles*> resting;
    for (const Tiles* tile : tiles) {
      const std::uint64_t key = KeyOf(*tile);
      const GameObject& object = tile->gameObject();
      const auto found = listed.find(key);
      const std::vector<Slot> now = found != listed.end() ? found->second : std::vector<Slot>{};
      if (now.size() > 1)
        return Broken(invariant::kListedTwice, &object,
                      "listed on slot " + std::to_string(now[0].index) + " of stack position " +
                          std::to_string(now[0].position) + " and on slot " +
                          std::to_string(now[1].index) + " of stack position " +
                          std::to_string(now[1].position));
      const glm::vec3* end = motion.ScaleEnd(object.transform());
      const bool shrinks = end && Near(*end, glm::vec3(0.0f));
      // Only a clear shrinks a tile. One placed on a stack in the frame in which a running
      // clear reaches that stack is listed in no frame seen here; it shrinks where its jump
      // began.
      if (!now.empty() || shrinks) everPlaced_[key] = true;
      const bool cleared = now.empty() && everPlaced_[key];
      if (!cleared) shrinking_[key] = false;
      if (cleared && shrinks) shrinking_[key] = true;

      if (!motion.Resting(object) || !object.activeInHierarchy()) continue;
      const glm::vec3 scale = object.transform().LocalScale();
      const glm::vec3 set = cleared ? glm::vec3(0.0f) : levelScale_[key];
      if (!Near(scale, set) && !(cleared && !shrinking_[key]))
        return Broken(
            invariant::kScale, &object,
            "rests at scale " + Describe(scale) +
                (cleared       ? ", cleared off its stack, not shrunk to nothing"
                 : now.empty() ? ", loose, not at the scale the level gave it " + Describe(set)
                               : ", on a stack, not at the scale the level gave "
                                 "it " +
                                     Describe(set)));
      const glm::vec3 at = object.transform().Position();
      if (now.empty()) {
        // A cleared tile stays, shrunk away, where its stack was.
        if (everPlaced_[key]) continue;
        if (!Near(at, loosePlace_[key]))
          return Broken(invariant::kOffPlace, &object,
                        "never placed, yet rests at " + Describe(at) +
                            ", not where the level put it " + Describe(loosePlace_[key]));
        resting.push_back(tile);
        continue;
      }
      const Slot on = now.front();
      const Transform* slot = stacks->stackPositions[on.position].stackPos[on.index].Get();
      if (!slot) continue;
      if (!Near(at, slot->Position()))
        return Broken(invariant::kOffPlace, &object,
                      "rests at " + Describe(at) + ", not on slot " + std::to_string(on.index) +
                          " of stack position " + std::to_string(on.position) + " " +
                          Describe(slot->Position()));
      resting.push_back(tile);
    }
    for (std::size_t a = 0; a < resting.size(); ++a)
      for (std::size_t b = a + 1; b < resting.size(); ++b) {
        const GameObject& first = resting[a]->gameObject();
        const GameObject& second = resting[b]->gameObject();
        if (Visible(first) && Visible(second) &&
            Near(first.transform().Position(), second.transform().Position()))
          return Broken(invariant::kOnePlace, &second,
                        "rests on the place of " + PathOf(&first) + " " +
                            Describe(first.transform().Position()));
      }
    return std::nullopt;
  }

 private:
  Ref<StackManager> stacks_;
  bool firstLook_ = true;
  std::size_t tileCount_ = 0;
  std::unordered_map<std::uint64_t, glm::vec3> loosePlace_;
  std::unordered_map<std::uint64_t, bool> everPlaced_;
  std::unordered_map<std::uint64_t, glm::vec3> levelScale_;
  std::unordered_map<std::uint64_t, bool> shrinking_;  // cleared, and its shrink has begun
};

}  // namespace

void RegisterTileStackCheck() {
  AddGameCheck(
      {"tilestack",
       [](const Scene& scene) { return scene.FindObjectOfType<StackManager>() != nullptr; },
       [] { return std::make_unique<TileStackCheck>(); }});
}

}  // namespace pieces
