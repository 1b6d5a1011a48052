#include "game/hexblast/group_growth.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/hexa_tile.h"

namespace pieces {
namespace {

// One object met by a query during a run: its cell, if it is one, and the cell's colour.
struct Node {
  GameObject* object = nullptr;
  HexaTile* tile = nullptr;
  Color color{0.0f};
};

// Query results of a run for one reach and layer mask, by the node queried around.
struct Table {
  float radius = 0.0f;
  std::uint32_t mask = 0;
  std::vector<std::int32_t> first;  // into hits, -1 while not queried
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> hits;  // node indices
};

class Run {
 public:
  // Starts a new run unless this step follows the previous growth step directly.
  void Begin(HexaTile& cell, RoutineId step) {
    World& world = cell.world();
    const HexaTile* last = lastCell_.Get();
    const bool follows = step.value != 0 && world_ == &world && frame_ == world.frameCount() &&
                         lastStep_ + 1 == step.value && last && &last->world() == &world;
    if (!follows) Reset(world);
  }

  void End(HexaTile& cell, RoutineId step) {
    lastStep_ = step.value;
    lastCell_ = step.value != 0 ? &cell : nullptr;
  }

  Table& TableFor(float radius, std::uint32_t mask) {
    for (Table& t : tables_)
      if (t.radius == radius && t.mask == mask) return t;
    tables_.push_back({radius, mask, {}, {}, {}});
    return tables_.back();
  }

  std::uint32_t NodeFor(GameObject& object) {
    const std::uint32_t slot = object.handle().index;
    if (slot >= slotStamp_.size()) {
      slotStamp_.resize(slot + slot / 2 + 64, 0);
      slotNode_.resize(slotStamp_.size(), 0);
    }
    if (slotStamp_[slot] == runStamp_) return slotNode_[slot];
    Node node;
    node.object = &object;
    node.tile = object.GetComponent<HexaTile>();
    if (node.tile) node.color = node.tile->currentColor;
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    slotStamp_[slot] = runStamp_;
    slotNode_[slot] = index;
    return index;
  }

  // The hits of the query around node n, made on first use in the run.
  void Hits(Table& t, std::uint32_t n, std::uint32_t& begin, std::uint32_t& end) {
    if (t.first.size() <= n) {
      t.first.resize(nodes_.size(), -1);
      t.count.resize(nodes_.size(), 0);
    }
    if (t.first[n] < 0) {
      const glm::vec3 centre = nodes_[n].object->transform().Position();
      world_->physics().OverlapSphere(centre, t.radius, t.mask, colliders_);
      const auto start = static_cast<std::uint32_t>(t.hits.size());
      for (Collider* c : colliders_) t.hits.push_back(NodeFor(c->gameObject()));
      // NodeFor may have grown the node list; the table follows it lazily.
      if (t.first.size() <= n) {
        t.first.resize(nodes_.size(), -1);
        t.count.resize(nodes_.size(), 0);
      }
      t.first[n] = static_cast<std::int32_t>(start);
      t.count[n] = static_cast<std::uint32_t>(t.hits.size()) - start;
    }
    begin = static_cast<std::uint32_t>(t.first[n]);
    end = begin + t.count[n];
  }

  const Node& node(std::uint32_t n) const { return nodes_[n]; }

  // Marks of the growth step in progress: which nodes are listed.
  void BeginMarks() {
    if (++markStamp_ == 0) {
      std::fill(marks_.begin(), marks_.end(), 0);
      markStamp_ = 1;
    }
  }
  bool Marked(std::uint32_t n) const { return n < marks_.size() && marks_[n] == markStamp_; }
  void Mark(std::uint32_t n) {
    if (n >= marks_.size()) marks_.resize(nodes_.size() + 64, 0);
    marks_[n] = markStamp_;
  }

  std::vector<std::uint32_t> queue;

 private:
  void Reset(World& world) {
    world_ = &world;
    frame_ = world.frameCount();
    nodes_.clear();
    tables_.clear();
    if (++runStamp_ == 0) {
      std::fill(slotStamp_.begin(), slotStamp_.end(), 0);
      runStamp_ = 1;
    }
  }

  World* world_ = nullptr;
  std::uint64_t frame_ = 0;
  std::uint64_t lastStep_ = 0;
  Ref<HexaTile> lastCell_;
  std::vector<Node> nodes_;
  std::vector<Table> tables_;
  // Node of an object by its handle index, valid where the stamp is the run's.
  std::vector<std::uint32_t> slotStamp_;
  std::vector<std::uint32_t> slotNode_;
  std::uint32_t runStamp_ = 0;
  std::vector<std::uint32_t> marks_;
  std::uint32_t markStamp_ = 0;
  std::vector<Collider*> colliders_;
};

Run& TheRun() {
  static Run run;
  return run;
}

}  // namespace

void GrowColourGroup(HexaTile& cell, RoutineId step) {
  Run& run = TheRun();
  run.Begin(cell, step);
  Table& table = run.TableFor(cell.sphereRadius, static_cast<std::uint32_t>(cell.layerMask));
  const Color own = cell.currentColor;

  run.BeginMarks();
  run.queue.clear();
  for (const Ref<GameObject>& member : cell.neighboringObj) {
    GameObject* object = member.Get();
    if (!object) continue;
    const std::uint32_t n = run.NodeFor(*object);
    run.Mark(n);
    run.queue.push_back(n);
  }
  const std::size_t firstNewcomer = run.queue.size();
  for (std::size_t q = 0; q < run.queue.size(); ++q) {
    const std::uint32_t member = run.queue[q];
    if (!run.node(member).tile) continue;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    run.Hits(table, member, begin, end);
    for (std::uint32_t i = begin; i < end; ++i) {
      const std::uint32_t n = table.hits[i];
      const Node& found = run.node(n);
      if (!found.tile || found.tile == &cell || run.Marked(n) || !ColorsMatch(found.color, own))
        continue;
      run.Mark(n);
      run.queue.push_back(n);
    }
  }
  cell.neighboringObj.reserve(cell.neighboringObj.size() + run.queue.size() - firstNewcomer);
  for (std::size_t q = firstNewcomer; q < run.queue.size(); ++q)
    cell.neighboringObj.emplace_back(run.node(run.queue[q]).object);
  run.End(cell, step);
}

}  // namespace pieces
