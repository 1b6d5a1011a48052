// Internal to pieces_physics: a bounding-volume tree over the proxies' enlarged boxes, the
// source from which the query layout (WideTree) is made.
//
// Many leaves at once are built in one go (Build), in time linear in their number: sorted
// along a space-filling curve and grouped as an octree would group them, then tidied by
// local rotations. Single leaves are inserted by one walk down from the root that follows
// the child whose box grows the tree's surface area least, stopping where pairing with the
// node itself is cheapest, and every change is followed by height-balancing rotations on the
// way back to the root, so the tree stays shallow whatever the order of changes. Each node
// also keeps the union of the layer bits below it, which lets queries skip whole subtrees
// their layer mask excludes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/geometry.h"

namespace pieces::physics::detail {

class AabbTree {
 public:
  static constexpr std::int32_t kNull = -1;

  struct Node {
    Aabb box;
    std::int32_t parent = kNull;  // next free node while on the free list
    std::int32_t child1 = kNull;
    std::int32_t child2 = kNull;
    std::int32_t height = 0;  // leaves are 0
    std::uint32_t layerBits = 0;
    std::uint32_t item = 0;  // leaves: the proxy slot

    bool IsLeaf() const { return child1 == kNull; }
  };

  struct BuildItem {
    Aabb box;
    std::uint32_t item = 0;
    std::uint32_t layerBits = 0;
  };

  std::int32_t CreateLeaf(const Aabb& box, std::uint32_t item, std::uint32_t layerBits);
  void DestroyLeaf(std::int32_t leaf);
  void MoveLeaf(std::int32_t leaf, const Aabb& box);
  void SetLayerBits(std::int32_t leaf, std::uint32_t layerBits);

  void Clear();
  // Replaces the whole tree with one built over `items`. Nodes are laid out depth first with no
  // free ones, so leaves are found by scanning Nodes()[0, NodeCount()).
  void Build(const std::vector<BuildItem>& items);
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(nodes_.size()); }
  std::int32_t LeafCount() const { return leafCount_; }
  std::int32_t Root() const { return root_; }
  const Node* Nodes() const { return nodes_.data(); }
  const Aabb& BoxOf(std::int32_t node) const { return nodes_[static_cast<std::size_t>(node)].box; }
  int Height() const { return root_ == kNull ? 0 : NodeAt(root_).height + 1; }
  bool Validate() const;

 private:
  Node& NodeAt(std::int32_t i) { return nodes_[static_cast<std::size_t>(i)]; }
  const Node& NodeAt(std::int32_t i) const { return nodes_[static_cast<std::size_t>(i)]; }
  std::int32_t Allocate();
  void Free(std::int32_t i);
  void Insert(std::int32_t leaf);
  std::int32_t BestSibling(const Aabb& box) const;
  void Rotate(std::int32_t i);
  void Detach(std::int32_t leaf);
  void Refresh(std::int32_t i);
  std::int32_t Rebalance(std::int32_t i);
  void FixUpwards(std::int32_t i);
  bool ValidateSubtree(std::int32_t i, std::int32_t parent, int& leaves) const;

  std::vector<Node> nodes_;
  // Build's scratch space, kept for the next build.
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint64_t> sorted_;
  std::vector<std::uint32_t> counts_;
  std::vector<BuildItem> ordered_;
  std::int32_t root_ = kNull;
  std::int32_t free_ = kNull;
  std::int32_t leafCount_ = 0;
};

}  // namespace pieces::physics::detail
