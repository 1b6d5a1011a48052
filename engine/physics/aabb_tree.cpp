#include "engine/physics/aabb_tree.h"

#include <algorithm>
#include <bit>
#include <limits>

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

namespace {

// Twice the centre of a box: only compared and quantised, so the factor does not matter.
glm::vec3 Centre2(const Aabb& box) {
  return box.lo + box.hi;
}

// The 10 low bits of v spread out to every third bit of the result.
std::uint32_t SpreadBits(std::uint32_t v) {
  v &= 0x3FFu;
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  v = (v | (v << 2)) & 0x09249249u;
  return v;
}

// A coordinate scaled to [0, 1023] as a grid step. Boxes near the float range can make it
// infinite or not a number; those go to the nearest end.
std::uint32_t GridStep(float q) {
  return q >= 0.0f ? static_cast<std::uint32_t>(std::min(q, 1023.0f)) : 0u;
}

}  // namespace

// Boxes close together in space get close positions along a Morton curve through their
// centres: sorting by it (a radix sort, linear) and cutting each run where the leading bit of
// the codes changes groups them as an octree would, with no search. Then one pass from the
// leaves up swaps children with grandchildren where that shrinks the boxes, which makes up
// most of the difference to a tree built by surface-area cost, and stays linear.
void AabbTree::Build(const std::vector<BuildItem>& items) {
  Clear();
  if (items.empty()) return;
  const std::uint32_t count = static_cast<std::uint32_t>(items.size());
  nodes_.resize(2 * static_cast<std::size_t>(count) - 1);

  // Codes of the centres, quantised to 1024 steps of the largest spread (the same step on
  // every axis, so cuts stay close to cubes).
  glm::vec3 lo = Centre2(items[0].box);
  glm::vec3 hi = lo;
  for (const BuildItem& item : items) {
    lo = glm::min(lo, Centre2(item.box));
    hi = glm::max(hi, Centre2(item.box));
  }
  const glm::vec3 spread = hi - lo;
  const float largest = std::max(std::max(spread.x, spread.y), spread.z);
  const float scale =
      largest > 0.0f && largest < std::numeric_limits<float>::infinity() ? 1023.0f / largest : 0.0f;
  keys_.resize(count);
  sorted_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const glm::vec3 q = (Centre2(items[i].box) - lo) * scale;
    const std::uint32_t code = (SpreadBits(GridStep(q.x)) << 2) | (SpreadBits(GridStep(q.y)) << 1) |
                               SpreadBits(GridStep(q.z));
    keys_[i] = (static_cast<std::uint64_t>(code) << 32) | i;
  }
  // Least significant digit first, three digits of 10 bits, ping-ponging between keys_ and
  // sorted_ (the odd number of passes leaves the result in sorted_).
  {
    constexpr int kDigits = 3;
    constexpr int kRadix = 1024;
    std::vector<std::uint32_t>& counts = counts_;
    counts.assign(kDigits * kRadix, 0);
    for (const std::uint64_t key : keys_) {
      for (int d = 0; d < kDigits; ++d) ++counts[d * kRadix + ((key >> (32 + 10 * d)) & 1023)];
    }
    std::vector<std::uint64_t>* from = &keys_;
    std::vector<std::uint64_t>* to = &sorted_;
    for (int d = 0; d < kDigits; ++d) {
      std::uint32_t* start = &counts[static_cast<std::size_t>(d * kRadix)];
      std::uint32_t sum = 0;
      for (int k = 0; k < kRadix; ++k) {
        const std::uint32_t c = start[k];
        start[k] = sum;
        sum += c;
      }
      for (const std::uint64_t key : *from) (*to)[start[(key >> (32 + 10 * d)) & 1023]++] = key;
      std::swap(from, to);
    }
  }
  // The items in curve order, gathered in one pass (the loop below then reads them in order).
  std::vector<BuildItem>& ordered = ordered_;
  ordered.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ordered[i] = items[static_cast<std::uint32_t>(sorted_[i])];
  }
  const std::uint64_t* keys = sorted_.data();
  auto codeAt = [keys](std::uint32_t i) { return static_cast<std::uint32_t>(keys[i] >> 32); };

  struct Task {
    std::uint32_t begin;
    std::uint32_t end;
    std::int32_t node;
  };
  std::vector<Task> tasks;
  tasks.push_back({0, count, 0});
  root_ = 0;
  std::int32_t next = 1;
  // Depth first, first child first: a subtree's nodes lie together, and every child comes
  // after its parent, which the passes below rely on.
  while (!tasks.empty()) {
    const Task t = tasks.back();
    tasks.pop_back();
    Node& n = NodeAt(t.node);
    if (t.end - t.begin == 1) {
      const BuildItem& item = ordered[t.begin];
      n.box = item.box;
      n.item = item.item;
      n.layerBits = item.layerBits;
      continue;
    }
    const std::uint32_t first = codeAt(t.begin);
    const std::uint32_t last = codeAt(t.end - 1);
    std::uint32_t mid = t.begin + (t.end - t.begin) / 2;  // equal codes: halves
    if (first != last) {
      // All codes of the run share the bits above the highest one where first and last
      // differ; the second part starts at the first code with that bit set.
      const int bit = 31 - std::countl_zero(first ^ last);
      const std::uint32_t boundary = ((first >> bit) | 1u) << bit;
      std::uint32_t a = t.begin + 1;
      std::uint32_t b = t.end - 1;
      while (a < b) {
        const std::uint32_t m = a + (b - a) / 2;
        if (codeAt(m) < boundary) {
          a = m + 1;
        } else {
          b = m;
        }
      }
      mid = a;
    }
    n.child1 = next++;
    n.child2 = next++;
    NodeAt(n.child1).parent = t.node;
    NodeAt(n.child2).parent = t.node;
    tasks.push_back({mid, t.end, n.child2});
    tasks.push_back({t.begin, mid, n.child1});
  }
  for (std::int32_t i = next - 1; i >= 0; --i) {
    if (NodeAt(i).IsLeaf()) continue;
    Refresh(i);
    Rotate(i);
  }
  leafCount_ = static_cast<std::int32_t>(count);
}

// Of node i's children b and c, swaps one with a child of the other when that shrinks the
// box of the child that changes (i's own box stays the same): b with a child of c, leaving c
// around b and c's other child, or the other way round. The children's boxes must be current.
void AabbTree::Rotate(std::int32_t i) {
  const std::int32_t b = NodeAt(i).child1;
  const std::int32_t c = NodeAt(i).child2;
  float best = 0.0f;           // area saved
  std::int32_t up = kNull;     // the grandchild moved up
  std::int32_t down = kNull;   // the child moved down in its place
  std::int32_t under = kNull;  // the child whose children change
  auto consider = [&](std::int32_t child, std::int32_t other) {
    const Node& o = NodeAt(other);
    if (o.IsLeaf()) return;
    const float area = HalfArea(o.box);
    const Aabb& childBox = NodeAt(child).box;
    const float keep2 = area - HalfArea(Union(childBox, NodeAt(o.child2).box));
    const float keep1 = area - HalfArea(Union(childBox, NodeAt(o.child1).box));
    if (keep2 > best) {  // child changes place with o.child1
      best = keep2;
      up = o.child1;
      down = child;
      under = other;
    }
    if (keep1 > best) {  // with o.child2
      best = keep1;
      up = o.child2;
      down = child;
      under = other;
    }
  };
  consider(b, c);
  consider(c, b);
  if (up == kNull) return;
  Node& n = NodeAt(i);
  if (n.child1 == down) {
    n.child1 = up;
  } else {
    n.child2 = up;
  }
  Node& u = NodeAt(under);
  if (u.child1 == up) {
    u.child1 = down;
  } else {
    u.child2 = down;
  }
  NodeAt(up).parent = i;
  NodeAt(down).parent = under;
  Refresh(under);
  Refresh(i);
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

// The sibling for a new leaf: pairing it with node i costs the area of the new parent,
// area(i + leaf), plus the growth of every ancestor of i. One walk down from the root
// prices both children at each level and goes on into the one whose subtree could hold the
// cheaper place (its own growth plus the leaf's area is a lower bound for anything below
// it), until nothing below can beat the best place seen: one root-to-leaf path instead of a
// search through the tree.
std::int32_t AabbTree::BestSibling(const Aabb& box) const {
  const float leafArea = HalfArea(box);
  const glm::vec3 centre = box.lo + box.hi;
  std::int32_t i = root_;
  float joined = HalfArea(Union(NodeAt(i).box, box));
  float inherited = 0.0f;  // growth of i's ancestors
  std::int32_t best = i;
  float bestCost = joined;
  while (!NodeAt(i).IsLeaf()) {
    const Node& n = NodeAt(i);
    inherited += joined - HalfArea(n.box);  // anything below i grows i
    const Node& a = NodeAt(n.child1);
    const Node& b = NodeAt(n.child2);
    const float joinedA = HalfArea(Union(a.box, box));
    const float joinedB = HalfArea(Union(b.box, box));
    if (joinedA + inherited < bestCost) {
      bestCost = joinedA + inherited;
      best = n.child1;
    }
    if (joinedB + inherited < bestCost) {
      bestCost = joinedB + inherited;
      best = n.child2;
    }
    constexpr float kNone = std::numeric_limits<float>::infinity();
    float lowerA = a.IsLeaf() ? kNone : inherited + joinedA - HalfArea(a.box) + leafArea;
    float lowerB = b.IsLeaf() ? kNone : inherited + joinedB - HalfArea(b.box) + leafArea;
    if (lowerA >= bestCost && lowerB >= bestCost) break;
    if (lowerA == lowerB) {
      // Both contain the leaf's box, so area says nothing: go towards the nearer centre.
      const glm::vec3 da = (a.box.lo + a.box.hi) - centre;
      const glm::vec3 db = (b.box.lo + b.box.hi) - centre;
      lowerA = glm::dot(da, da);
      lowerB = glm::dot(db, db);
    }
    if (lowerA <= lowerB) {
      i = n.child1;
      joined = joinedA;
    } else {
      i = n.child2;
      joined = joinedB;
    }
  }
  return best;
}

void AabbTree::Insert(std::int32_t leaf) {
  if (root_ == kNull) {
    root_ = leaf;
    NodeAt(leaf).parent = kNull;
    return;
  }
  const std::int32_t sibling = BestSibling(NodeAt(leaf).box);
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
