#include "engine/physics/wide_tree.h"

#include <algorithm>
#include <limits>

namespace pieces::physics::detail {

namespace {

// A box no test passes; unused lanes also carry no layer bits.
Aabb EmptyBox() {
  const float inf = std::numeric_limits<float>::infinity();
  return {glm::vec3(inf), glm::vec3(-inf)};
}

void SetLane(WideNode& n, int k, const Aabb& box, std::int32_t child, std::uint32_t layerBits) {
  n.loX[k] = box.lo.x;
  n.loY[k] = box.lo.y;
  n.loZ[k] = box.lo.z;
  n.hiX[k] = box.hi.x;
  n.hiY[k] = box.hi.y;
  n.hiZ[k] = box.hi.z;
  n.child[k] = child;
  n.layerBits[k] = layerBits;
}

float Min4(const float (&v)[4]) {
  return std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
}
float Max4(const float (&v)[4]) {
  return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}

}  // namespace

void WideTree::Build(const AabbTree& tree, std::vector<std::uint32_t>& laneOf) {
  nodes_.clear();
  // A binary tree of n leaves collapses into at most about n / 2 wide nodes.
  nodes_.reserve(static_cast<std::size_t>(tree.LeafCount()) / 2 + 1);
  const AabbTree::Node* bin = tree.Nodes();
  const std::int32_t root = tree.Root();
  if (root == AabbTree::kNull) return;
  const Aabb empty = EmptyBox();
  auto setLeaf = [&](WideNode& n, std::uint32_t self, int k, const AabbTree::Node& leaf) {
    SetLane(n, k, leaf.box, ~static_cast<std::int32_t>(leaf.item), leaf.layerBits);
    laneOf[leaf.item] = self * 4 + static_cast<std::uint32_t>(k);
  };
  if (bin[root].IsLeaf()) {
    // A single proxy: one node with one used lane.
    WideNode& n = nodes_.emplace_back();
    for (int k = 1; k < 4; ++k) SetLane(n, k, empty, ~0, 0);
    setLeaf(n, 0, 0, bin[root]);
    return;
  }
  // Binary subtrees waiting for their wide node, and the lane that will point to it; taken
  // last in first, so the nodes come out depth first.
  std::vector<Pending>& pending = pending_;
  pending.clear();
  pending.push_back({root, kNoLane});
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const std::uint32_t self = static_cast<std::uint32_t>(nodes_.size());
    if (next.lane != kNoLane)
      nodes_[next.lane / 4].child[next.lane % 4] = static_cast<std::int32_t>(self);
    // Open the binary subtree until it has four entries, always opening the entry with the
    // largest box: those are the ones a query is least able to skip.
    const AabbTree::Node& top = bin[next.binary];
    std::int32_t entry[4] = {top.child1, top.child2, AabbTree::kNull, AabbTree::kNull};
    float area[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // < 0 for leaves, which cannot be opened
    auto areaOf = [bin](std::int32_t i) { return bin[i].IsLeaf() ? -1.0f : HalfArea(bin[i].box); };
    area[0] = areaOf(entry[0]);
    area[1] = areaOf(entry[1]);
    int count = 2;
    while (count < 4) {
      int open = 0;
      for (int k = 1; k < count; ++k) {
        if (area[k] > area[open]) open = k;
      }
      if (area[open] < 0.0f) break;
      const AabbTree::Node& opened = bin[entry[open]];
      entry[open] = opened.child1;
      area[open] = areaOf(opened.child1);
      entry[count] = opened.child2;
      area[count] = areaOf(opened.child2);
      ++count;
    }
    WideNode& n = nodes_.emplace_back();  // reserved: no reallocation, `n` stays valid
    for (int k = 0; k < 4; ++k) {
      if (k >= count) {
        SetLane(n, k, empty, ~0, 0);
        continue;
      }
      const AabbTree::Node& e = bin[entry[k]];
      if (e.IsLeaf()) {
        setLeaf(n, self, k, e);
      } else {
        SetLane(n, k, e.box, 0, e.layerBits);  // the child's index is set when it is made
        pending.push_back({entry[k], self * 4 + static_cast<std::uint32_t>(k)});
      }
    }
  }
}

bool WideTree::MoveWithinNode(std::uint32_t lane, const Aabb& box) {
  WideNode& n = nodes_[lane / 4];
  // Lanes switched off or empty still hold boxes inside the node's own, or no box at all.
  const Aabb around{{Min4(n.loX), Min4(n.loY), Min4(n.loZ)},
                    {Max4(n.hiX), Max4(n.hiY), Max4(n.hiZ)}};
  if (!Contains(around, box)) return false;
  SetLane(n, static_cast<int>(lane % 4), box, n.child[lane % 4], n.layerBits[lane % 4]);
  return true;
}

std::uint32_t LaneList::Add(const Aabb& box, std::uint32_t item, std::uint32_t layerBits) {
  const std::uint32_t lane = count_++;
  if (lane / 4 == nodes_.size()) {
    nodes_.emplace_back();
    const Aabb empty = EmptyBox();
    for (int k = 0; k < 4; ++k) SetLane(nodes_.back(), k, empty, ~0, 0);
  }
  SetLane(nodes_[lane / 4], static_cast<int>(lane % 4), box, ~static_cast<std::int32_t>(item),
          layerBits);
  return lane;
}

std::uint32_t LaneList::Remove(std::uint32_t lane) {
  const std::uint32_t last = --count_;
  WideNode& from = nodes_[last / 4];
  const int k = static_cast<int>(last % 4);
  std::uint32_t moved = kNoItem;
  if (lane != last) {
    moved = static_cast<std::uint32_t>(~from.child[k]);
    const Aabb box{{from.loX[k], from.loY[k], from.loZ[k]},
                   {from.hiX[k], from.hiY[k], from.hiZ[k]}};
    SetLane(nodes_[lane / 4], static_cast<int>(lane % 4), box, from.child[k], from.layerBits[k]);
  }
  SetLane(from, k, EmptyBox(), ~0, 0);
  if (k == 0) nodes_.pop_back();
  return moved;
}

void LaneList::Clear() {
  nodes_.clear();
  count_ = 0;
}

}  // namespace pieces::physics::detail
