// The hex blast game's invariants. Every cell on the board stands on a spawn point of its
// own, at the cells' height, and is in the list of all cells; every piece is in exactly one
// cell's stack (a blasted cell keeps its shrunk pieces), at rest on the slot of its index;
// pieces come only with new cells and are never lost; and once a transfer has ended, no
// stack of more than 10 pieces stays on the board without being blasted.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"

namespace pieces {

namespace {

constexpr std::size_t kFullStack = 10;  // more than this many pieces blast
constexpr float kCellHeight = 0.35f;    // the spawner puts every cell at this world Y

bool SamePlace(const glm::vec3& a, const glm::vec3& b) {
  return std::abs(a.x - b.x) <= kPlaceTolerance && std::abs(a.z - b.z) <= kPlaceTolerance;
}

class HexBlastCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const TapManager* taps = FindKept(taps_, scene);
    const BlastSpawnner* spawner = FindKept(spawner_, scene);
    const GameManagerBlast* manager = FindKept(manager_, scene);
    if (!taps || !spawner) return std::nullopt;
    // A swap input moves cells onto any place tagged "Grids", taken or not, by the game's
    // rules: with one in the level, where cells stand is not checked.
    if (firstLook_) {
      firstLook_ = false;
      swaps_ = scene.FindObjectOfType<SelectTileManager>() != nullptr;
    }
    const bool swaps = swaps_;

    // The spawner makes every cell as a child of its cell parent (a root without one).
    const Transform* parent = spawner->spawnTileParent.Get();
    const std::vector<HexaTile*> cells =
        parent ? ChildrenWith<HexaTile>(parent) : AllWith<HexaTile>(scene);
    // The pieces a cell brings are those its stack lists when it is first seen.
    for (const HexaTile* cell : cells)
      if (seenCells_.emplace(KeyOf(*cell)).second)
        if (const HexaTiles* stack = cell->gameObject().GetComponent<HexaTiles>())
          for (const Ref<GameObject>& piece : stack->tiles)
            if (piece && known_.insert(KeyOf(*piece)).second)
              pieces_.emplace_back(KeyOf(*piece), piece);

    // Each piece is in one stack, once.
    std::unordered_map<std::uint64_t, const HexaTile*> holder;
    for (const HexaTile* cell : cells) {
      const HexaTiles* stack = cell->gameObject().GetComponent<HexaTiles>();
      if (!stack) continue;
      for (std::size_t k = 0; k < stack->tiles.size(); ++k) {
        const GameObject* piece = stack->tiles[k].Get();
        if (!piece)
          return Broken(invariant::kCount, &cell->gameObject(),
                        "piece " + std::to_string(k) + " of its stack is gone");
        if (!known_.count(KeyOf(*piece)))
          return Broken(invariant::kCount, piece,
                        "listed by " + PathOf(&cell->gameObject()) +
                            " but brought by no cell: a piece was made");
        const auto [it, fresh] = holder.emplace(KeyOf(*piece), cell);
        if (!fresh)
          return Broken(invariant::kListedTwice, piece,
                        "in the stacks of " + PathOf(&it->second->gameObject()) + " and " +
                            PathOf(&cell->gameObject()));
      }
    }
    for (const auto& [key, piece] : pieces_)
      if (!holder.count(key))
        return Broken(invariant::kCount, piece.Get(), "a piece in no cell's stack: lost");

    // The board: the active cells, each listed in all cells, each on a spawn point of its own.
    std::vector<const HexaTile*> board;
    for (const HexaTile* cell : cells)
      if (cell->gameObject().activeInHierarchy()) board.push_back(cell);
    for (const HexaTile* cell : board) {
      const bool listed = std::any_of(taps->allTiles.begin(), taps->allTiles.end(),
                                      [&](const Ref<HexaTile>& r) { return r.Get() == cell; });
      if (!listed)
        return Broken(invariant::kCount, &cell->gameObject(),
                      "on the board but not in the list of all cells");
    }
    for (const Ref<HexaTile>& entry : taps->allTiles)
      if (!entry || !entry->gameObject().activeInHierarchy())
        return Broken(invariant::kCount, entry ? &entry->gameObject() : nullptr,
                      "in the list of all cells but off the board");
    if (!swaps) {
      for (std::size_t a = 0; a < board.size(); ++a)
        for (std::size_t b = a + 1; b < board.size(); ++b)
          if (SamePlace(board[a]->transform().Position(), board[b]->transform().Position()))
            return Broken(invariant::kOnePlace, &board[b]->gameObject(),
                          "stands on the place of " + PathOf(&board[a]->gameObject()) + " " +
                              Describe(board[a]->transform().Position()));
      for (const HexaTile* cell : board) {
        if (!motion.Resting(cell->gameObject())) continue;
        const glm::vec3 at = cell->transform().Position();
        const bool onPoint =
            std::abs(at.y - kCellHeight) <= kPlaceTolerance &&
            std::any_of(spawner->grids.begin(), spawner->grids.end(),
                        [&](const Ref<Transform>& p) { return p && SamePlace(p->Position(), at); });
        if (!onPoint)
          return Broken(invariant::kOffPlace, &cell->gameObject(),
                        "rests at " + Describe(at) + ", on no spawn point");
      }
    }

    // Pieces on the board rest on their slots; a full stack does not rest.
    for (const HexaTile* cell : board) {
      const GameObject& object = cell->gameObject();
      if (auto v = scales_.Observe(object, motion)) return v;
      const HexaTiles* stack = object.GetComponent<HexaTiles>();
      // A cell made in this frame takes its slots before its first frame.
      if (!stack || stack->stackPos.empty()) continue;
      bool anyMoving = false;
      for (std::size_t k = 0; k < stack->tiles.size(); ++k) {
        const GameObject& piece = *stack->tiles[k];
        if (auto v = scales_.Observe(piece, motion)) return v;
        if (motion.Moving(piece)) {
          anyMoving = true;
          continue;
        }
        if (!piece.activeInHierarchy() || !motion.Resting(piece)) continue;
        const glm::vec3 slot = SlotPosition(*stack, k);
        if (!Near(piece.transform().Position(), slot))
          return Broken(invariant::kOffPlace, &piece,
                        "rests at " + Describe(piece.transform().Position()) + ", not on slot " +
                            std::to_string(k) + " of " + PathOf(&object) + " " + Describe(slot));
      }
      const bool blasting = manager && manager->IsBlasting(object);
      if (stack->tiles.size() > kFullStack && !anyMoving && !blasting && !cell->IsReceiving())
        return Broken(invariant::kFullStack, &object,
                      std::to_string(stack->tiles.size()) +
                          " pieces at rest on the board, no transfer onto it and no blast");
    }
    return std::nullopt;
  }

 private:
  Ref<TapManager> taps_;
  Ref<BlastSpawnner> spawner_;
  Ref<GameManagerBlast> manager_;
  bool firstLook_ = true;
  bool swaps_ = false;
  std::unordered_set<std::uint64_t> seenCells_;
  // Every piece a cell brought, in the order they were first seen.
  std::unordered_set<std::uint64_t> known_;
  std::vector<std::pair<std::uint64_t, Ref<GameObject>>> pieces_;
  ScaleMemory scales_;
};

}  // namespace

void RegisterHexBlastCheck() {
  AddGameCheck({"hexblast",
                [](const Scene& scene) { return scene.FindObjectOfType<TapManager>() != nullptr; },
                [] { return std::make_unique<HexBlastCheck>(); }});
}

}  // namespace pieces
