#include "engine/physics/wide_tree.h"

#include <limits>

namespace pieces::physics::detail {

namespace {

// A box no test passes; unused lanes also carry no layer bits.
Aabb EmptyBox() {
  const float inf = std::numeric_limits<float>::infinity();
  return {glm::vec3(inf), glm::vec3(-inf)};
}

}  // namespace

void WideTree::Build(const AabbTree& tree, std::vector<std::uint32_t>& laneOf) {
  nodes_.clear();
  laneOf_ = &laneOf;
  // A binary tree of n leaves collapses into at most about n / 2 wide nodes.
  nodes_.reserve(static_cast<std::size_t>(tree.LeafCount()) / 2 + 1);
  const std::int32_t root = tree.Root();
  if (root == AabbTree::kNull) return;
  if (tree.Nodes()[root].IsLeaf()) {
    // A single proxy: one node with one used lane.
    nodes_.emplace_back();
    const Aabb empty = EmptyBox();
    for (int k = 1; k < 4; ++k) SetLane(nodes_[0], k, empty, ~0, 0);
    SetLeaf(0, 0, tree.Nodes()[root]);
    return;
  }
  Collapse(tree, root);
}

void WideTree::SetLane(WideNode& n, int k, const Aabb& box, std::int32_t child,
                       std::uint32_t layerBits) {
  n.loX[k] = box.lo.x;
  n.loY[k] = box.lo.y;
  n.loZ[k] = box.lo.z;
  n.hiX[k] = box.hi.x;
  n.hiY[k] = box.hi.y;
  n.hiZ[k] = box.hi.z;
  n.child[k] = child;
  n.layerBits[k] = layerBits;
}

void WideTree::SetLeaf(std::int32_t node, int lane, const AabbTree::Node& leaf) {
  SetLane(nodes_[static_cast<std::size_t>(node)], lane, leaf.box,
          ~static_cast<std::int32_t>(leaf.item), leaf.layerBits);
  std::vector<std::uint32_t>& laneOf = *laneOf_;
  if (leaf.item >= laneOf.size()) laneOf.resize(leaf.item + 1, kNoLane);
  laneOf[leaf.item] = static_cast<std::uint32_t>(node) * 4 + static_cast<std::uint32_t>(lane);
}

std::int32_t WideTree::Collapse(const AabbTree& tree, std::int32_t binary) {
  const AabbTree::Node* bin = tree.Nodes();
  // Open the binary subtree until it has four entries, always opening the entry with the
  // largest box: those are the ones a query is least able to skip.
  std::int32_t entry[4] = {bin[binary].child1, bin[binary].child2, AabbTree::kNull,
                           AabbTree::kNull};
  int count = 2;
  while (count < 4) {
    int open = -1;
    float largest = -1.0f;
    for (int k = 0; k < count; ++k) {
      const AabbTree::Node& e = bin[entry[k]];
      if (!e.IsLeaf() && HalfArea(e.box) > largest) {
        largest = HalfArea(e.box);
        open = k;
      }
    }
    if (open < 0) break;
    const std::int32_t opened = entry[open];
    entry[open] = bin[opened].child1;
    entry[count++] = bin[opened].child2;
  }

  const std::int32_t self = static_cast<std::int32_t>(nodes_.size());
  nodes_.emplace_back();
  for (int k = 0; k < 4; ++k) {
    // nodes_ may grow during the recursion below: index it afresh each time.
    if (k >= count) {
      SetLane(nodes_[static_cast<std::size_t>(self)], k, EmptyBox(), ~0, 0);
      continue;
    }
    const AabbTree::Node& e = bin[entry[k]];
    if (e.IsLeaf()) {
      SetLeaf(self, k, e);
    } else {
      const std::int32_t child = Collapse(tree, entry[k]);
      SetLane(nodes_[static_cast<std::size_t>(self)], k, e.box, child, e.layerBits);
    }
  }
  return self;
}

}  // namespace pieces::physics::detail
