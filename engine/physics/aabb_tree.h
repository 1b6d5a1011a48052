// Internal to pieces_physics: a dynamic bounding-volume tree over the proxies' enlarged boxes.
//
// Leaves are inserted next to the sibling that grows the tree's total surface area least
// (found exactly by a best-first search), and every change is followed by height-balancing
// rotations on the way back to the root, so the tree stays shallow whatever the order of
// insertions. Each node also keeps the union of
// the layer bits below it, which lets queries skip whole subtrees their layer mask excludes.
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

  std::int32_t CreateLeaf(const Aabb& box, std::uint32_t item, std::uint32_t layerBits);
  void DestroyLeaf(std::int32_t leaf);
  void MoveLeaf(std::int32_t leaf, const Aabb& box);
  void SetLayerBits(std::int32_t leaf, std::uint32_t layerBits);

  void Clear();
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
  void Detach(std::int32_t leaf);
  void Refresh(std::int32_t i);
  std::int32_t Rebalance(std::int32_t i);
  void FixUpwards(std::int32_t i);
  bool ValidateSubtree(std::int32_t i, std::int32_t parent, int& leaves) const;

  struct Candidate {
    std::int32_t node;
    float inherited;  // growth of the candidate's ancestors if the leaf goes below them
  };

  std::vector<Node> nodes_;
  std::vector<Candidate> search_;  // kept to avoid allocating on every insertion
  std::int32_t root_ = kNull;
  std::int32_t free_ = kNull;
  std::int32_t leafCount_ = 0;
};

}  // namespace pieces::physics::detail
