// Internal to pieces_physics: a read-only copy of the bounding-volume tree laid out for queries.
//
// The dynamic tree is binary and its nodes are scattered in memory by insertions and removals,
// so a query spends most of its time waiting for one node after another. This copy collapses
// the binary tree into nodes of four children stored side by side (each coordinate of the four
// boxes in one array, so one node is two cache lines and the four tests run as straight-line,
// vectorisable code), in depth-first order.
//
// Leaf lanes hold the enlarged boxes of the dynamic tree, so moves within them change nothing
// here, and a proxy whose new box still fits among its node's boxes just gets it in its lane
// (MoveWithinNode). A proxy that goes further, changes layer or is removed has its lane
// switched off (DisableLane) and is looked after elsewhere until the next Build; the enclosing
// boxes and layer summaries stay valid for the lanes still on.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/aabb_tree.h"

namespace pieces::physics::detail {

struct alignas(64) WideNode {
  // Boxes of the four children. Unused lanes hold an empty box (lo > hi) that no test passes.
  float loX[4];
  float loY[4];
  float loZ[4];
  float hiX[4];
  float hiY[4];
  float hiZ[4];
  // >= 0: index of a wide node; < 0: ~item of a leaf (the proxy slot).
  std::int32_t child[4];
  std::uint32_t layerBits[4];
};

class WideTree {
 public:
  static constexpr std::uint32_t kNoLane = 0xFFFFFFFFu;

  // laneOf[item] receives the lane of each leaf; it must have room for every item. Other
  // entries are left as they are.
  void Build(const AabbTree& tree, std::vector<std::uint32_t>& laneOf);
  void DisableLane(std::uint32_t lane) { nodes_[lane / 4].layerBits[lane % 4] = 0; }
  // Gives a leaf lane a new box if that fits within the four boxes of its node together: the
  // boxes further up, which enclose those, then stay valid as they are. False (and nothing
  // changed) otherwise.
  bool MoveWithinNode(std::uint32_t lane, const Aabb& box);
  bool Empty() const { return nodes_.empty(); }
  // The root's children are the lanes of node 0.
  const WideNode* Nodes() const { return nodes_.data(); }

 private:
  std::vector<WideNode> nodes_;
  struct Pending {
    std::int32_t binary;
    std::uint32_t lane;
  };
  std::vector<Pending> pending_;  // Build's work list, kept for the next build
};

// Leaves in the same layout with no tree above them, for the few proxies that changed since
// the last Build: a query tests them all, four to a node. Adding and removing cost the same
// whatever the count, and for a few dozen boxes the plain scan beats a walk down a tree of
// scattered nodes.
class LaneList {
 public:
  static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

  // Returns the lane the item went to.
  std::uint32_t Add(const Aabb& box, std::uint32_t item, std::uint32_t layerBits);
  // Empties the lane by moving the last lane's item into it; returns that item (which is now
  // in `lane`), or kNoItem if `lane` was the last.
  std::uint32_t Remove(std::uint32_t lane);
  void Clear();
  std::uint32_t Count() const { return count_; }
  // Lanes [0, Count()) of nodes [0, NodeCount()); the others hold empty boxes and no layers.
  const WideNode* Nodes() const { return nodes_.data(); }
  std::size_t NodeCount() const { return nodes_.size(); }

 private:
  std::vector<WideNode> nodes_;
  std::uint32_t count_ = 0;
};

}  // namespace pieces::physics::detail
