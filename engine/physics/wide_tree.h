// Internal to pieces_physics: a read-only copy of the bounding-volume tree laid out for queries.
//
// The dynamic tree is binary and its nodes are scattered in memory by insertions and removals,
// so a query spends most of its time waiting for one node after another. This copy collapses
// the binary tree into nodes of four children stored side by side (each coordinate of the four
// boxes in one array, so one node is two cache lines and the four tests run as straight-line,
// vectorisable code), in depth-first order.
//
// Leaf lanes hold the enlarged boxes of the dynamic tree, so moves within them change nothing
// here. A proxy that leaves its box, changes layer or is removed has its lane switched off
// (DisableLane) and is looked after elsewhere until the next Build; the enclosing boxes and
// layer summaries stay valid for the lanes still on.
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

  // laneOf[item] receives the lane of each leaf (resized as needed; other entries untouched).
  void Build(const AabbTree& tree, std::vector<std::uint32_t>& laneOf);
  void DisableLane(std::uint32_t lane) { nodes_[lane / 4].layerBits[lane % 4] = 0; }
  bool Empty() const { return nodes_.empty(); }
  // The root's children are the lanes of node 0.
  const WideNode* Nodes() const { return nodes_.data(); }

 private:
  std::int32_t Collapse(const AabbTree& tree, std::int32_t binary);
  void SetLeaf(std::int32_t node, int lane, const AabbTree::Node& leaf);
  void SetLane(WideNode& node, int lane, const Aabb& box, std::int32_t child,
               std::uint32_t layerBits);

  std::vector<WideNode> nodes_;
  std::vector<std::uint32_t>* laneOf_ = nullptr;  // during Build
};

}  // namespace pieces::physics::detail
