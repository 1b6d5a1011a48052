#include "engine/physics/aabb_tree.h"

#include <algorithm>

namespace pieces::physics::detail {

std::int32_t AabbTree::Allocate() {
  if (free_ == kNull) {
    nodes_.emplace_back();
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }
  const std::int32_t i = free_;
  free_ = NodeAt(i).parent;
  NodeAt(i) = Node{};
  return i;
}

void AabbTree::Free(std::int32_t i) {
  Node& n = NodeAt(i);
  n = Node{};
  n.height = -1;  // marks a free node for Validate
  n.parent = free_;
  free_ = i;
}

std::int32_t AabbTree::CreateLeaf(const Aabb& box, std::uint32_t item, std::uint32_t layerBits) {
  const std::int32_t leaf = Allocate();
  Node& n = NodeAt(leaf);
  n.box = box;
  n.item = item;
  n.layerBits = layerBits;
  Insert(leaf);
  ++leafCount_;
  return leaf;
}

void AabbTree::DestroyLeaf(std::int32_t leaf) {
  Detach(leaf);
  Free(leaf);
  --leafCount_;
}

void AabbTree::Clear() {
  nodes_.clear();  // keeps the capacity for the next fill
  root_ = kNull;
  free_ = kNull;
  leafCount_ = 0;
}

void AabbTree::MoveLeaf(std::int32_t leaf, const Aabb& box) {
  Detach(leaf);
  NodeAt(leaf).box = box;
  Insert(leaf);
}

void AabbTree::SetLayerBits(std::int32_t leaf, std::uint32_t layerBits) {
  NodeAt(leaf).layerBits = layerBits;
  for (std::int32_t i = NodeAt(leaf).parent; i != kNull; i = NodeAt(i).parent) {
    const std::uint32_t bits =
        NodeAt(NodeAt(i).child1).layerBits | NodeAt(NodeAt(i).child2).layerBits;
    if (bits == NodeAt(i).layerBits) break;  // nothing changes further up
    NodeAt(i).layerBits = bits;
  }
}

void AabbTree::Refresh(std::int32_t i) {
  Node& n = NodeAt(i);
  const Node& a = NodeAt(n.child1);
  const Node& b = NodeAt(n.child2);
  n.box = Union(a.box, b.box);
  n.height = 1 + std::max(a.height, b.height);
  n.layerBits = a.layerBits | b.layerBits;
}

void AabbTree::Insert(std::int32_t leaf) {
  if (root_ == kNull) {
    root_ = leaf;
    NodeAt(leaf).parent = kNull;
    return;
  }
  // Find the sibling that adds the least surface area to the tree: pairing with node i costs
  // the area of the new parent, area(i + leaf), plus the growth of every ancestor of i. A
  // greedy walk down gives a good first answer; a branch-and-bound search then finds the
  // cheapest sibling exactly, skipping subtrees whose lower bound, area(leaf) + growth so far,
  // cannot beat it.
  const Aabb box = NodeAt(leaf).box;
  const float leafArea = HalfArea(box);
  std::int32_t at = root_;
  float bestCost = HalfArea(Union(NodeAt(root_).box, box));
  {
    float inherited = 0.0f;
    std::int32_t i = root_;
    while (!NodeAt(i).IsLeaf()) {
      const Node& n = NodeAt(i);
      inherited += HalfArea(Union(n.box, box)) - HalfArea(n.box);
      const float cost1 = HalfArea(Union(NodeAt(n.child1).box, box));
      const float cost2 = HalfArea(Union(NodeAt(n.child2).box, box));
      i = cost1 <= cost2 ? n.child1 : n.child2;
      const float cost = std::min(cost1, cost2) + inherited;
      if (cost < bestCost) {
        bestCost = cost;
        at = i;
      }
    }
  }
  search_.clear();
  search_.push_back({root_, 0.0f});
  while (!search_.empty()) {
    const Candidate c = search_.back();
    search_.pop_back();
    if (c.inherited + leafArea >= bestCost) continue;
    const Node& n = NodeAt(c.node);
    const float joined = HalfArea(Union(n.box, box));
    const float cost = joined + c.inherited;
    if (cost < bestCost) {
      bestCost = cost;
      at = c.node;
    }
    if (n.IsLeaf()) continue;
    const float inherited = c.inherited + joined - HalfArea(n.box);
    if (inherited + leafArea >= bestCost) continue;
    search_.push_back({n.child1, inherited});
    search_.push_back({n.child2, inherited});
  }

  const std::int32_t sibling = at;
  const std::int32_t oldParent = NodeAt(sibling).parent;
  const std::int32_t parent = Allocate();  // may reallocate nodes_: no references held
  Node& p = NodeAt(parent);
  p.parent = oldParent;
  p.child1 = sibling;
  p.child2 = leaf;
  NodeAt(sibling).parent = parent;
  NodeAt(leaf).parent = parent;
  if (oldParent == kNull) {
    root_ = parent;
  } else if (NodeAt(oldParent).child1 == sibling) {
    NodeAt(oldParent).child1 = parent;
  } else {
    NodeAt(oldParent).child2 = parent;
  }
  FixUpwards(parent);
}

void AabbTree::Detach(std::int32_t leaf) {
  if (leaf == root_) {
    root_ = kNull;
    return;
  }
  const std::int32_t parent = NodeAt(leaf).parent;
  const std::int32_t grand = NodeAt(parent).parent;
  const std::int32_t sibling =
      NodeAt(parent).child1 == leaf ? NodeAt(parent).child2 : NodeAt(parent).child1;
  NodeAt(sibling).parent = grand;
  if (grand == kNull) {
    root_ = sibling;
  } else {
    if (NodeAt(grand).child1 == parent) {
      NodeAt(grand).child1 = sibling;
    } else {
      NodeAt(grand).child2 = sibling;
    }
  }
  Free(parent);
  NodeAt(leaf).parent = kNull;
  if (grand != kNull) FixUpwards(grand);
}

void AabbTree::FixUpwards(std::int32_t i) {
  while (i != kNull) {
    i = Rebalance(i);
    Refresh(i);
    i = NodeAt(i).parent;
  }
}

// If one child of node i is more than one level taller than the other, lift the taller child
// into i's place: i keeps its shorter child and takes the shorter grandchild, the lifted node
// keeps the taller grandchild. Returns the node now at i's position.
std::int32_t AabbTree::Rebalance(std::int32_t i) {
  Node& a = NodeAt(i);
  if (a.IsLeaf()) return i;  // the children's heights are current, i's own may not be
  const int balance = NodeAt(a.child2).height - NodeAt(a.child1).height;
  if (balance >= -1 && balance <= 1) return i;

  const bool liftSecond = balance > 1;
  const std::int32_t up = liftSecond ? a.child2 : a.child1;
  Node& u = NodeAt(up);
  const std::int32_t g1 = u.child1;
  const std::int32_t g2 = u.child2;
  const bool firstTaller = NodeAt(g1).height > NodeAt(g2).height;
  const std::int32_t keep = firstTaller ? g1 : g2;
  const std::int32_t give = firstTaller ? g2 : g1;

  // `up` replaces i under i's parent.
  u.parent = a.parent;
  if (a.parent == kNull) {
    root_ = up;
  } else if (NodeAt(a.parent).child1 == i) {
    NodeAt(a.parent).child1 = up;
  } else {
    NodeAt(a.parent).child2 = up;
  }
  a.parent = up;
  u.child1 = i;
  u.child2 = keep;
  if (liftSecond) {
    a.child2 = give;
  } else {
    a.child1 = give;
  }
  NodeAt(give).parent = i;
  Refresh(i);
  Refresh(up);
  return up;
}

bool AabbTree::ValidateSubtree(std::int32_t i, std::int32_t parent, int& leaves) const {
  const Node& n = NodeAt(i);
  if (n.parent != parent) return false;
  if (n.IsLeaf()) {
    ++leaves;
    return n.child2 == kNull && n.height == 0;
  }
  if (n.child2 == kNull) return false;
  if (!ValidateSubtree(n.child1, i, leaves) || !ValidateSubtree(n.child2, i, leaves)) {
    return false;
  }
  const Node& a = NodeAt(n.child1);
  const Node& b = NodeAt(n.child2);
  const Aabb joined = Union(a.box, b.box);
  return n.height == 1 + std::max(a.height, b.height) && Contains(n.box, joined) &&
         Contains(joined, n.box) && n.layerBits == (a.layerBits | b.layerBits);
}

bool AabbTree::Validate() const {
  int leaves = 0;
  if (root_ != kNull && !ValidateSubtree(root_, kNull, leaves)) return false;
  int freeCount = 0;
  for (std::int32_t i = free_; i != kNull; i = NodeAt(i).parent) {
    if (NodeAt(i).height != -1 || ++freeCount > static_cast<int>(nodes_.size())) return false;
  }
  // Every node is either free or in the tree: leaves + (leaves - 1) internal nodes.
  const int used = leaves == 0 ? 0 : 2 * leaves - 1;
  return used + freeCount == static_cast<int>(nodes_.size());
}

}  // namespace pieces::physics::detail
