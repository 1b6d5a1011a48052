// The hex stack connect game's invariants. Every stack on the board is in the list of the
// board's stacks, once, and stands on a place of the board, alone there unless it is a full
// stack whose pieces are being collected (its replacement stands beside it meanwhile); every
// piece is in one stack's list, except while a merge pours a stack onto the next one of the
// line (a piece is then listed by both until the stack has sent all it held); pieces come
// only with new stacks and are never lost; at rest a piece lies on the slot of its index, or
// on its collection slot while collected (a stack shrunk to nothing at the win holds its
// pieces where it stands), and always has a position; and no stack of more than 10 pieces
// rests on the board without being collected.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"

namespace pieces {

namespace {

struct Entry {
  const HexaTiles* stack;
  std::size_t index;
};

class HexStackCheck final : public LevelCheck {
 public:
  std::optional<Violation> Check(World& world, const Motion& motion) override {
    const Scene& scene = world.scene();
    const GridGenerator* grid = FindKept(grid_, scene);
    const MatchingManager* matching = FindKept(matching_, scene);
    const GameManagerHexStack* manager = FindKept(manager_, scene);
    if (!grid || !matching) return std::nullopt;

    // Every stack, here and in the refills, is made as a child of the stack parent (a root
    // without one).
    const Transform* parent = grid->tileParent.Get();
    const std::vector<HexaTiles*> stacks =
        parent ? ChildrenWith<HexaTiles>(parent) : AllWith<HexaTiles>(scene);
    if (places_.empty())
      for (const Ref<GameObject>& s : grid->allTiles)
        if (s) places_.push_back(s->transform().Position());
    for (const HexaTiles* stack : stacks)
      if (seenStacks_.insert(KeyOf(*stack)).second)
        for (const Ref<GameObject>& piece : stack->tiles)
          if (piece && known_.insert(KeyOf(*piece)).second)
            pieces_.emplace_back(KeyOf(*piece), piece);

    // While a merge runs, a piece may be listed by a stack of the line and the next one.
    const std::vector<Ref<GameObject>>& line = matching->connectedObjects;
    auto lineIndex = [&](const HexaTiles* stack) -> std::ptrdiff_t {
      if (!matching->isStackingGoingon) return -1;
      for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i].Get() == &stack->gameObject()) return static_cast<std::ptrdiff_t>(i);
      return -1;
    };
    std::unordered_map<std::uint64_t, std::vector<Entry>> listed;
    for (const HexaTiles* stack : stacks)
      for (std::size_t k = 0; k < stack->tiles.size(); ++k) {
        const GameObject* piece = stack->tiles[k].Get();
        if (!piece)
          return Broken(invariant::kCount, &stack->gameObject(),
                        "piece " + std::to_string(k) + " of its list is gone");
        if (!known_.count(KeyOf(*piece)))
          return Broken(invariant::kCount, piece,
                        "listed by " + PathOf(&stack->gameObject()) +
                            " but brought by no stack: a piece was made");
        std::vector<Entry>& at = listed[KeyOf(*piece)];
        at.push_back({stack, k});
        if (at.size() == 1) continue;
        const std::ptrdiff_t a = lineIndex(at[0].stack);
        const std::ptrdiff_t b = lineIndex(stack);
        const bool pouring = at.size() == 2 && a >= 0 && b >= 0 && std::abs(a - b) == 1;
        if (!pouring)
          return Broken(invariant::kListedTwice, piece,
                        "listed by " + PathOf(&at[0].stack->gameObject()) + " and by " +
                            PathOf(&stack->gameObject()));
      }
    for (const auto& [key, piece] : pieces_)
      if (!listed.count(key))
        return Broken(invariant::kCount, piece.Get(), "a piece in no stack's list: lost");

    // The board: the active stacks, each listed once by the board, each on a place.
    std::vector<const HexaTiles*> board;
    for (const HexaTiles* stack : stacks)
      if (stack->gameObject().activeInHierarchy()) board.push_back(stack);
    std::unordered_set<const GameObject*> onList;
    for (const Ref<GameObject>& entry : grid->allTiles) {
      if (!entry || !entry->activeInHierarchy())
        return Broken(invariant::kCount, entry.Get(),
                      "in the board's list of stacks but off the board");
      if (!onList.insert(entry.Get()).second)
        return Broken(invariant::kListedTwice, entry.Get(), "twice in the board's list of stacks");
    }
    for (const HexaTiles* stack : board)
      if (!onList.count(&stack->gameObject()))
        return Broken(invariant::kCount, &stack->gameObject(),
                      "on the board but not in the board's list of stacks");
    for (std::size_t a = 0; a < board.size(); ++a)
      for (std::size_t b = a + 1; b < board.size(); ++b) {
        if (!SamePlace(board[a]->transform().Position(), board[b]->transform().Position()))
          continue;
        if (matching->IsCollecting(board[a]) || matching->IsCollecting(board[b])) continue;
        return Broken(invariant::kOnePlace, &board[b]->gameObject(),
                      "stands on the place of " + PathOf(&board[a]->gameObject()) + " " +
                          Describe(board[a]->transform().Position()));
      }

    // Where each piece of the board belongs: a collection slot while collected, else the
    // slot of its index in its last list (the next stack of a line that is pouring).
    std::unordered_map<std::uint64_t, glm::vec3> collected;
    if (manager)
      for (std::size_t m = 0; m < manager->tiles.size(); ++m)
        if (const GameObject* piece = manager->tiles[m].Get())
          collected[KeyOf(*piece)] =
              CollectionSlotPosition(manager->stackPos, m, manager->transform().Position());
    for (const HexaTiles* stack : board) {
      const GameObject& object = stack->gameObject();
      if (auto v = scales_.Observe(object, motion)) return v;
      if (motion.Resting(object) && !OnAPlace(object.transform().Position()))
        return Broken(
            invariant::kOffPlace, &object,
            "rests at " + Describe(object.transform().Position()) + ", on no place of the board");
      // A stack made in this frame takes its slots before its first frame.
      if (stack->stackPos.empty()) continue;
      const glm::vec3 size = object.transform().LossyScale();
      const bool vanished = size.x == 0.0f || size.y == 0.0f || size.z == 0.0f;
      bool anyMoving = false;
      for (std::size_t k = 0; k < stack->tiles.size(); ++k) {
        const GameObject& piece = *stack->tiles[k];
        if (auto v = scales_.Observe(piece, motion)) return v;
        if (motion.Moving(piece)) {
          anyMoving = true;
          continue;
        }
        if (!piece.activeInHierarchy() || !motion.Resting(piece)) continue;
        const glm::vec3 where = piece.transform().Position();
        if (!std::isfinite(where.x) || !std::isfinite(where.y) || !std::isfinite(where.z))
          return Broken(invariant::kOffPlace, &piece, "has no position: " + Describe(where));
        // A stack shrunk to nothing when the level was won holds its pieces where it stands,
        // those being collected too, all out of sight.
        if (vanished) continue;
        const std::vector<Entry>& at = listed[KeyOf(piece)];
        const Entry* last = &at[0];
        if (at.size() == 2 && lineIndex(at[1].stack) > lineIndex(at[0].stack)) last = &at[1];
        if (last->stack != stack) continue;  // checked with the stack it went on to
        glm::vec3 place;
        std::string what;
        if (const auto c = collected.find(KeyOf(piece)); c != collected.end()) {
          place = c->second;
          what = "its collection slot";
        } else {
          place = SlotPosition(stack->stackPos, k, object.transform().Position());
          what = "slot " + std::to_string(k) + " of " + PathOf(&object);
        }
        if (!Near(piece.transform().Position(), place))
          return Broken(invariant::kOffPlace, &piece,
                        "rests at " + Describe(piece.transform().Position()) + ", not on " + what +
                            " " + Describe(place));
      }
      if (stack->tiles.size() > kFullStackPieces && !anyMoving && !matching->IsCollecting(stack) &&
          lineIndex(stack) < 0)
        return Broken(invariant::kFullStack, &object,
                      std::to_string(stack->tiles.size()) +
                          " pieces at rest on the board and not being collected");
    }
    return std::nullopt;
  }

 private:
  static bool SamePlace(const glm::vec3& a, const glm::vec3& b) {
    return std::abs(a.x - b.x) <= kPlaceTolerance && std::abs(a.z - b.z) <= kPlaceTolerance;
  }
  bool OnAPlace(const glm::vec3& p) const {
    return std::any_of(places_.begin(), places_.end(),
                       [&](const glm::vec3& place) { return Near(place, p); });
  }

  Ref<GridGenerator> grid_;
  Ref<MatchingManager> matching_;
  Ref<GameManagerHexStack> manager_;
  std::vector<glm::vec3> places_;  // where the board's first stacks stood
  std::unordered_set<std::uint64_t> seenStacks_;
  std::unordered_set<std::uint64_t> known_;
  std::vector<std::pair<std::uint64_t, Ref<GameObject>>> pieces_;
  ScaleMemory scales_;
};

}  // namespace

void RegisterHexStackCheck() {
  AddGameCheck(
      {"hexstack",
       [](const Scene& scene) { return scene.FindObjectOfType<GridGenerator>() != nullptr; },
       [] { return std::make_unique<HexStackCheck>(); }});
}

}  // namespace pieces
