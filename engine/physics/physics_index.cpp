#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/aabb_tree.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physics.h"
#include "engine/physics/wide_tree.h"

namespace pieces::physics {

using detail::Aabb;
using detail::AabbTree;
using detail::CastOutcome;
using detail::Kind;
using detail::ShapeData;

namespace {

bool Finite(float f) {
  return std::isfinite(f);
}
bool Finite(glm::vec3 v) {
  return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool Finite(glm::quat q) {
  return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}
bool NonNegative(glm::vec3 v) {
  return v.x >= 0.0f && v.y >= 0.0f && v.z >= 0.0f;
}

// Unit rotation matrix of a quaternion of any non-zero length.
Status RotationAxes(glm::quat q, glm::mat3& axes) {
  if (!Finite(q)) return Status::kNotFinite;
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 0.0f) || !std::isfinite(len)) return Status::kZeroRotation;
  axes = glm::mat3_cast(glm::quat(q.w / len, q.x / len, q.y / len, q.z / len));
  return Status::kOk;
}

// Unit vector along `direction`; scales first so that huge or tiny inputs normalise cleanly.
Status UnitDirection(glm::vec3 direction, glm::vec3& unit) {
  if (!Finite(direction)) return Status::kNotFinite;
  const glm::vec3 a = glm::abs(direction);
  const float largest = std::max(std::max(a.x, a.y), a.z);
  if (!(largest > 0.0f)) return Status::kZeroDirection;
  const glm::vec3 scaled = direction / largest;
  unit = scaled / glm::length(scaled);
  return Status::kOk;
}

Status CheckDistance(float maxDistance) {
  if (std::isnan(maxDistance)) return Status::kNotFinite;
  if (maxDistance < 0.0f) return Status::kNegativeDistance;
  return Status::kOk;  // +infinity means "no limit"
}

struct ToData {
  ShapeData& out;

  Status operator()(const Box& box) const {
    if (!Finite(box.center) || !Finite(box.halfExtents)) return Status::kNotFinite;
    if (!NonNegative(box.halfExtents)) return Status::kNegativeSize;
    out.kind = Kind::kBox;
    out.p0 = box.center;
    out.p1 = box.halfExtents;
    out.radius = 0.0f;
    return RotationAxes(box.rotation, out.axes);
  }
  Status operator()(const Sphere& sphere) const {
    if (!Finite(sphere.center) || !Finite(sphere.radius)) return Status::kNotFinite;
    if (sphere.radius < 0.0f) return Status::kNegativeSize;
    out.kind = Kind::kSphere;
    out.p0 = sphere.center;
    out.radius = sphere.radius;
    return Status::kOk;
  }
  Status operator()(const Capsule& capsule) const {
    if (!Finite(capsule.a) || !Finite(capsule.b) || !Finite(capsule.radius)) {
      return Status::kNotFinite;
    }
    if (capsule.radius < 0.0f) return Status::kNegativeSize;
    out.kind = Kind::kCapsule;
    out.p0 = capsule.a;
    out.p1 = capsule.b;
    out.radius = capsule.radius;
    return Status::kOk;
  }
};

Status Convert(const Shape& shape, ShapeData& out) {
  ShapeData data;
  const Status status = std::visit(ToData{data}, shape);
  if (status == Status::kOk) out = data;
  return status;
}

// Margin added around each shape in the tree, so that small moves leave the tree alone.
glm::vec3 MarginFor(const Aabb& tight) {
  const glm::vec3 half = 0.5f * (tight.hi - tight.lo);
  return glm::vec3(0.02f + 0.1f * std::max(std::max(half.x, half.y), half.z));
}

bool SameBox(const Aabb& a, const Aabb& b) {
  return detail::Contains(a, b) && detail::Contains(b, a);
}

void Report(Status* where, Status status) {
  if (where != nullptr) *where = status;
}

// A traversal stack that lives on the caller's stack; it only allocates for trees deeper than
// any balanced tree of realistic size.
template <typename T>
class Stack {
 public:
  Stack() = default;
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  bool Empty() const { return size_ == 0; }
  void Push(const T& v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  T Pop() { return data_[--size_]; }

 private:
  void Grow() {
    std::vector<T> bigger(data_, data_ + size_);
    bigger.resize(2 * capacity_);
    heap_.swap(bigger);
    data_ = heap_.data();
    capacity_ *= 2;
  }

  static constexpr std::size_t kInline = 96;
  T inline_[kInline];
  std::vector<T> heap_;
  T* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

struct Pending {
  std::int32_t node;
  float t;  // entry distance into the node's box
};

// Minimum and maximum on values: unlike std::min and std::max (which work on references),
// these let the compiler turn the four-lane loops below into vector instructions.
inline float Min(float a, float b) {
  return a < b ? a : b;
}
inline float Max(float a, float b) {
  return a > b ? a : b;
}

// Bit k set when lane k passes (a[k] <= b[k]) and holds a wanted layer. Computed without
// branches: which lanes pass is unpredictable.
template <typename B>
unsigned LaneMask(const float (&a)[4], const B& b, const detail::WideNode& n,
                  std::uint32_t layerMask) {
  auto at = [&](int k) {
    if constexpr (std::is_same_v<B, float>) {
      return b;
    } else {
      return b[k];
    }
  };
  unsigned mask = 0;
  for (int k = 0; k < 4; ++k) mask |= static_cast<unsigned>(a[k] <= at(k)) << k;
  for (int k = 0; k < 4; ++k) {
    mask &= ~(static_cast<unsigned>((n.layerBits[k] & layerMask) == 0) << k);
  }
  return mask;
}

// Entry and exit of a ray into the four boxes of a wide node, each grown by `grow` (the half
// size of a swept box; zero for rays). Straight-line code over the lanes so that it
// vectorises.
inline void RayLanes(const detail::WideNode& n, const detail::Ray& ray, glm::vec3 grow, float maxT,
                     float (&enter)[4], float (&exit)[4]) {
  for (int k = 0; k < 4; ++k) {
    const float ax = (n.loX[k] - grow.x - ray.origin.x) * ray.inv.x;
    const float bx = (n.hiX[k] + grow.x - ray.origin.x) * ray.inv.x;
    const float ay = (n.loY[k] - grow.y - ray.origin.y) * ray.inv.y;
    const float by = (n.hiY[k] + grow.y - ray.origin.y) * ray.inv.y;
    const float az = (n.loZ[k] - grow.z - ray.origin.z) * ray.inv.z;
    const float bz = (n.hiZ[k] + grow.z - ray.origin.z) * ray.inv.z;
    const float in = Max(Max(Min(ax, bx), Min(ay, by)), Max(Min(az, bz), 0.0f));
    const float out = Min(Min(Max(ax, bx), Max(ay, by)), Min(Max(az, bz), maxT));
    enter[k] = in;
    exit[k] = out;
  }
}

// Pushes the wide-node children that the ray enters, nearest last so that it is taken first.
// Leaves are handed to `leaf` at once instead: their hits shorten the ray for the rest.
template <typename Leaf>
void VisitLanes(const detail::WideNode& n, const float (&enter)[4], const float (&exit)[4],
                std::uint32_t layerMask, Stack<Pending>& stack, Leaf&& leaf) {
  Pending inner[4];
  int count = 0;
  for (unsigned lanes = LaneMask(enter, exit, n, layerMask); lanes != 0; lanes &= lanes - 1) {
    const int k = std::countr_zero(lanes);
    if (n.child[k] < 0) {
      leaf(static_cast<std::uint32_t>(~n.child[k]));
    } else {
      // Insertion by descending entry distance.
      int at = count++;
      while (at > 0 && inner[at - 1].t < enter[k]) {
        inner[at] = inner[at - 1];
        --at;
      }
      inner[at] = {n.child[k], enter[k]};
    }
  }
  for (int m = 0; m < count; ++m) stack.Push(inner[m]);
}

}  // namespace

// Nearest-first walk of a binary tree for rays and swept boxes (node boxes grown by `grow`);
// `best` is the current closest hit, which `leaf` may shorten.
template <typename Leaf>
void RayWalk(const AabbTree& tree, const detail::Ray& ray, glm::vec3 grow, const float& best,
             std::uint32_t layerMask, Leaf&& leaf) {
  const AabbTree::Node* nodes = tree.Nodes();
  auto enters = [&](std::int32_t i, float& t) {
    return (nodes[i].layerBits & layerMask) != 0 &&
           detail::RayAabb(ray, detail::Inflate(nodes[i].box, grow), best, t);
  };
  Stack<Pending> stack;
  float t = 0.0f;
  if (tree.Root() != AabbTree::kNull && enters(tree.Root(), t)) stack.Push({tree.Root(), t});
  while (!stack.Empty()) {
    const Pending top = stack.Pop();
    if (top.t > best) continue;
    const AabbTree::Node& n = nodes[top.node];
    if (n.IsLeaf()) {
      leaf(n.item);
      continue;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    const bool in1 = enters(n.child1, t1);
    const bool in2 = enters(n.child2, t2);
    if (in1 && in2) {
      stack.Push(t1 <= t2 ? Pending{n.child2, t2} : Pending{n.child1, t1});
      stack.Push(t1 <= t2 ? Pending{n.child1, t1} : Pending{n.child2, t2});
    } else if (in1) {
      stack.Push({n.child1, t1});
    } else if (in2) {
      stack.Push({n.child2, t2});
    }
  }
}

// The same over the wide tree.
template <typename Leaf>
void RayWalk(const detail::WideTree& wide, const detail::Ray& ray, glm::vec3 grow,
             const float& best, std::uint32_t layerMask, Leaf&& leaf) {
  if (wide.Empty()) return;
  const detail::WideNode* nodes = wide.Nodes();
  Stack<Pending> stack;
  stack.Push({0, 0.0f});
  float enter[4];
  float exit[4];
  while (!stack.Empty()) {
    const Pending top = stack.Pop();
    if (top.t > best) continue;  // a closer hit was found after this was pushed
    const detail::WideNode& n = nodes[top.node];
    RayLanes(n, ray, grow, best, enter, exit);
    VisitLanes(n, enter, exit, layerMask, stack, leaf);
  }
}

// The same over a lane list, which has leaves only.
template <typename Leaf>
void RayScan(const detail::LaneList& list, const detail::Ray& ray, glm::vec3 grow,
             const float& best, std::uint32_t layerMask, Leaf&& leaf) {
  const detail::WideNode* nodes = list.Nodes();
  float enter[4];
  float exit[4];
  for (std::size_t i = 0; i < list.NodeCount(); ++i) {
    const detail::WideNode& n = nodes[i];
    RayLanes(n, ray, grow, best, enter, exit);
    for (unsigned lanes = LaneMask(enter, exit, n, layerMask); lanes != 0; lanes &= lanes - 1) {
      leaf(static_cast<std::uint32_t>(~n.child[std::countr_zero(lanes)]));
    }
  }
}

// Proxies live in two query structures. Most sit in `wide`, the compact copy of `tree` made at
// the last rebuild; those added, moved out of their neighbourhood or given a new layer since
// then sit in `recent`, a short list every query scans, and their old lane in `wide` is
// switched off. A proxy that moves only a little keeps its lane and gets its new box there
// when that stays within its node (WideTree::MoveWithinNode).
//
// `tree` itself only serves the rebuilds: a proxy changed since the last one may still have
// its old box or layer there, or no leaf yet, and `tree` catches up at the next rebuild, leaf
// by leaf, or built afresh when many changed. When `recent` grows past a fraction of the
// whole, `wide` is rebuilt and `recent` emptied, so the linear cost of a rebuild is spread over
// many changes.
//
// Proxies just added wait in `pending`, in no structure, until the next query. A query then
// moves a few of them into `recent`; many (a scene being loaded) make it rebuild, and `tree` is
// built over every proxy in time linear in their number instead of taking them one by one.
//
// Every live proxy is in exactly one of: a lane of `wide`, `recent`, `pending`.
struct PhysicsIndex::Impl {
  struct Proxy {
    ShapeData shape;
    Aabb tight;
    Aabb fat;  // the enlarged box the query structures hold
    std::uint64_t sequence = 0;
    std::uint32_t userData = 0;
    std::uint32_t layer = 0;
    std::uint32_t generation = 0;
    std::int32_t leaf = AabbTree::kNull;  // in `tree`, or kNull
    std::uint32_t recent = kNoSlot;       // lane in `recent`, or kNoSlot
    std::uint32_t pendingAt = kNoSlot;    // position in `pending`, or kNoSlot
    std::uint32_t nextFree = 0;
    bool live = false;
    bool treeBehind = false;  // moved within its node of `wide`; `tree` has the older box
  };

  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  AabbTree tree;
  std::vector<Proxy> proxies;
  std::uint32_t freeSlot = kNoSlot;
  std::uint64_t nextSequence = 0;
  std::size_t count = 0;

  detail::WideTree wide;
  std::vector<std::uint32_t> laneOf;  // by slot; kNoLane when not in `wide`
  detail::LaneList recent;
  std::vector<std::uint32_t> pending;  // slots
  // Leaves of `tree` moved one by one since it was last built over everything. Each such move
  // costs the tree a little quality; after about one per proxy it is built afresh.
  std::size_t treeMoves = 0;
  std::size_t treeBehind = 0;                   // proxies with treeBehind set
  std::vector<AabbTree::BuildItem> buildItems;  // kept to avoid allocating on every build

  // Queries are const and may run on several threads at once: the first one after additions
  // does the pending work under the lock, the others wait for it.
  std::atomic<bool> unsettled{false};
  std::mutex settling;

  Proxy* Find(ProxyId id) {
    if (id.index >= proxies.size()) return nullptr;
    Proxy& p = proxies[id.index];
    return p.live && p.generation == id.generation ? &p : nullptr;
  }
  const Proxy& Slot(std::uint32_t i) const { return proxies[i]; }

  // At most this many proxies wait in `recent` before a rebuild. Scanning a hundred-odd boxes
  // costs a query about what its walk through `wide` costs; in large scenes a longer list
  // keeps the rebuilds (linear in the whole) rare.
  std::size_t RecentLimit() const { return std::max<std::size_t>(128, count / 32); }

  // Takes the proxy out of the query structures (before it changes or goes away).
  void Withdraw(std::uint32_t slot) {
    Proxy& p = proxies[slot];
    if (p.recent != kNoSlot) {
      const std::uint32_t moved = recent.Remove(p.recent);
      if (moved != detail::LaneList::kNoItem) proxies[moved].recent = p.recent;
      p.recent = kNoSlot;
    } else if (p.pendingAt != kNoSlot) {
      const std::uint32_t last = pending.back();
      pending[p.pendingAt] = last;
      proxies[last].pendingAt = p.pendingAt;
      pending.pop_back();
      p.pendingAt = kNoSlot;
      if (pending.empty()) unsettled.store(false, std::memory_order_relaxed);
    } else if (slot < laneOf.size() && laneOf[slot] != detail::WideTree::kNoLane) {
      wide.DisableLane(laneOf[slot]);
      laneOf[slot] = detail::WideTree::kNoLane;
    }
  }

  // Puts a changed proxy back, into `recent`, rebuilding `wide` when that is due.
  void Publish(std::uint32_t slot) {
    Proxy& p = proxies[slot];
    p.recent = recent.Add(p.fat, slot, 1u << p.layer);
    if (recent.Count() > RecentLimit()) Rebuild();
  }

  void Queue(std::uint32_t slot) {
    proxies[slot].pendingAt = static_cast<std::uint32_t>(pending.size());
    pending.push_back(slot);
    unsettled.store(true, std::memory_order_relaxed);
  }

  // Makes the index ready for queries; const queries call this first.
  const Impl& Settled() {
    if (unsettled.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(settling);
      if (unsettled.load(std::memory_order_relaxed)) {
        Settle();
        unsettled.store(false, std::memory_order_release);
      }
    }
    return *this;
  }

  void Settle() {
    if (recent.Count() + pending.size() > RecentLimit()) {
      Rebuild();
      return;
    }
    for (const std::uint32_t slot : pending) {
      Proxy& p = proxies[slot];
      p.pendingAt = kNoSlot;
      p.recent = recent.Add(p.fat, slot, 1u << p.layer);
    }
    pending.clear();
  }

  // Brings `tree` up to date with every proxy and makes `wide` from it, emptying `recent` and
  // `pending`.
  void Rebuild() {
    const std::size_t stale = recent.Count() + pending.size() + treeBehind;
    // Moving a leaf costs several times what building costs per leaf: with a quarter of the
    // proxies to place, building everything afresh is quicker, and it restores the quality.
    // Both ways visit every proxy once, and take it off `recent` and `pending` on the way.
    if (4 * stale >= count || treeMoves + stale > count) {
      BuildTree();
    } else {
      for (std::uint32_t slot = 0; slot < proxies.size(); ++slot) {
        Proxy& p = proxies[slot];
        if (!p.live || (p.recent == kNoSlot && p.pendingAt == kNoSlot && !p.treeBehind)) continue;
        p.recent = kNoSlot;
        p.pendingAt = kNoSlot;
        p.treeBehind = false;
        const std::uint32_t bits = 1u << p.layer;
        if (p.leaf == AabbTree::kNull) {
          p.leaf = tree.CreateLeaf(p.fat, slot, bits);
          ++treeMoves;
          continue;
        }
        if (!SameBox(tree.BoxOf(p.leaf), p.fat)) {
          tree.MoveLeaf(p.leaf, p.fat);
          ++treeMoves;
        }
        if (tree.Nodes()[p.leaf].layerBits != bits) tree.SetLayerBits(p.leaf, bits);
      }
    }
    std::fill(laneOf.begin(), laneOf.end(), detail::WideTree::kNoLane);
    laneOf.resize(proxies.size(), detail::WideTree::kNoLane);
    wide.Build(tree, laneOf);
    recent.Clear();
    pending.clear();
    unsettled.store(false, std::memory_order_relaxed);
    treeBehind = 0;
  }

  void BuildTree() {
    buildItems.clear();
    for (std::uint32_t slot = 0; slot < proxies.size(); ++slot) {
      Proxy& p = proxies[slot];
      if (!p.live) continue;
      p.recent = kNoSlot;
      p.pendingAt = kNoSlot;
      p.treeBehind = false;
      buildItems.push_back({p.fat, slot, 1u << p.layer});
    }
    tree.Build(buildItems);
    const AabbTree::Node* nodes = tree.Nodes();
    for (std::int32_t i = 0; i < tree.NodeCount(); ++i) {
      if (nodes[i].IsLeaf()) proxies[nodes[i].item].leaf = i;
    }
    treeMoves = 0;
  }

  bool Valid() const;
};

namespace {

bool LaneHolds(const detail::WideNode* nodes, std::uint32_t lane, std::uint32_t slot,
               std::uint32_t bits, const Aabb& fat) {
  const detail::WideNode& n = nodes[lane / 4];
  const std::uint32_t k = lane % 4;
  const Aabb box{{n.loX[k], n.loY[k], n.loZ[k]}, {n.hiX[k], n.hiY[k], n.hiZ[k]}};
  return n.child[k] == ~static_cast<std::int32_t>(slot) && n.layerBits[k] == bits &&
         SameBox(box, fat);
}

}  // namespace

bool PhysicsIndex::Impl::Valid() const {
  if (!tree.Validate()) return false;
  std::size_t live = 0;
  std::int32_t leaves = 0;
  std::uint32_t inRecent = 0;
  std::size_t behind = 0;
  const detail::WideNode* lanes = wide.Nodes();
  for (std::uint32_t slot = 0; slot < proxies.size(); ++slot) {
    const Proxy& p = proxies[slot];
    if (!p.live) continue;
    ++live;
    const std::uint32_t bits = 1u << p.layer;
    if (!detail::Contains(p.fat, p.tight)) return false;
    int places = 0;
    if (p.leaf != AabbTree::kNull) {
      ++leaves;
      if (tree.Nodes()[p.leaf].item != slot) return false;
    }
    if (p.recent != kNoSlot) {
      ++places;
      ++inRecent;
      if (p.recent >= recent.Count() || !LaneHolds(recent.Nodes(), p.recent, slot, bits, p.fat)) {
        return false;
      }
    }
    if (p.pendingAt != kNoSlot) {
      ++places;
      if (p.pendingAt >= pending.size() || pending[p.pendingAt] != slot) return false;
    }
    if (slot < laneOf.size() && laneOf[slot] != detail::WideTree::kNoLane) {
      ++places;
      // A proxy in `wide` has its current box and layer there and, unless it moved within
      // its node since, in `tree`.
      if (!LaneHolds(lanes, laneOf[slot], slot, bits, p.fat) || p.leaf == AabbTree::kNull ||
          tree.Nodes()[p.leaf].layerBits != bits ||
          (!p.treeBehind && !SameBox(tree.BoxOf(p.leaf), p.fat))) {
        return false;
      }
    }
    if (places != 1) return false;
    if (p.treeBehind) ++behind;
  }
  return live == count && leaves == tree.LeafCount() && inRecent == recent.Count() &&
         behind == treeBehind && (pending.empty() || unsettled.load(std::memory_order_relaxed));
}

PhysicsIndex::PhysicsIndex() : impl_(std::make_unique<Impl>()) {}
PhysicsIndex::~PhysicsIndex() = default;
PhysicsIndex::PhysicsIndex(PhysicsIndex&&) noexcept = default;
PhysicsIndex& PhysicsIndex::operator=(PhysicsIndex&&) noexcept = default;

ProxyId PhysicsIndex::Add(const Shape& shape, std::uint32_t layer, std::uint32_t userData,
                          Status* status) {
  ShapeData data;
  Status s = layer < 32 ? Convert(shape, data) : Status::kBadLayer;
  Report(status, s);
  if (s != Status::kOk) return {};

  Impl& m = *impl_;
  std::uint32_t slot = m.freeSlot;
  if (slot == Impl::kNoSlot) {
    slot = static_cast<std::uint32_t>(m.proxies.size());
    m.proxies.emplace_back();
  } else {
    m.freeSlot = m.proxies[slot].nextFree;
  }
  Impl::Proxy& p = m.proxies[slot];
  p.shape = data;
  p.tight = detail::Bounds(data);
  p.fat = Inflate(p.tight, MarginFor(p.tight));
  p.sequence = m.nextSequence++;
  p.userData = userData;
  p.layer = layer;
  p.leaf = AabbTree::kNull;
  p.recent = Impl::kNoSlot;
  p.live = true;
  ++m.count;
  m.Queue(slot);
  return {slot, p.generation};
}

Status PhysicsIndex::Update(ProxyId id, const Shape& shape) {
  Impl& m = *impl_;
  Impl::Proxy* p = m.Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  ShapeData data;
  const Status s = Convert(shape, data);
  if (s != Status::kOk) return s;
  const Aabb before = p->tight;
  p->shape = data;
  p->tight = detail::Bounds(data);
  const glm::vec3 margin = MarginFor(p->tight);
  if (p->pendingAt != Impl::kNoSlot) {
    p->fat = Inflate(p->tight, margin);  // in no structure yet
    return Status::kOk;
  }
  // Re-insert when the shape left its enlarged box, or shrank so much that the box would make
  // queries visit it needlessly.
  if (!detail::Contains(p->fat, p->tight) ||
      !detail::Contains(Inflate(p->tight, 4.0f * margin), p->fat)) {
    // A shape that keeps moving the same way is likely to go on: stretch the new box ahead of
    // it by twice this step (a bounded amount, so jumps do not make huge boxes).
    Aabb grown = Inflate(p->tight, margin);
    const glm::vec3 step = 0.5f * ((p->tight.lo + p->tight.hi) - (before.lo + before.hi));
    const glm::vec3 ahead = glm::clamp(2.0f * step, -3.0f * margin, 3.0f * margin);
    grown.lo += glm::min(ahead, glm::vec3(0.0f));
    grown.hi += glm::max(ahead, glm::vec3(0.0f));
    // A small step usually stays among the proxy's neighbours in `wide`: then its lane takes
    // the new box and nothing else changes.
    if (id.index < m.laneOf.size() && m.laneOf[id.index] != detail::WideTree::kNoLane &&
        m.wide.MoveWithinNode(m.laneOf[id.index], grown)) {
      p->fat = grown;
      if (!p->treeBehind) {
        p->treeBehind = true;
        ++m.treeBehind;
      }
      return Status::kOk;
    }
    m.Withdraw(id.index);
    p->fat = grown;
    m.Publish(id.index);
  }
  return Status::kOk;
}

Status PhysicsIndex::SetLayer(ProxyId id, std::uint32_t layer) {
  Impl& m = *impl_;
  Impl::Proxy* p = m.Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  if (layer >= 32) return Status::kBadLayer;
  if (layer == p->layer) return Status::kOk;
  p->layer = layer;
  if (p->pendingAt != Impl::kNoSlot) return Status::kOk;  // in no structure yet
  m.Withdraw(id.index);
  m.Publish(id.index);
  return Status::kOk;
}

Status PhysicsIndex::Remove(ProxyId id) {
  Impl& m = *impl_;
  Impl::Proxy* p = m.Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  m.Withdraw(id.index);
  if (p->leaf != AabbTree::kNull) m.tree.DestroyLeaf(p->leaf);
  p->leaf = AabbTree::kNull;
  if (p->treeBehind) --m.treeBehind;
  p->treeBehind = false;
  p->live = false;
  ++p->generation;
  p->nextFree = m.freeSlot;
  m.freeSlot = id.index;
  --m.count;
  return Status::kOk;
}

bool PhysicsIndex::Contains(ProxyId id) const {
  return impl_->Find(id) != nullptr;
}
std::size_t PhysicsIndex::Count() const {
  return impl_->count;
}
int PhysicsIndex::TreeHeightForTesting() const {
  return impl_->Settled().tree.Height();
}
bool PhysicsIndex::TreeIsValidForTesting() const {
  return impl_->Valid();
}

std::optional<RayHit> PhysicsIndex::Raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            Status* status) const {
  glm::vec3 dir(0.0f);
  Status s = Finite(origin) ? UnitDirection(direction, dir) : Status::kNotFinite;
  if (s == Status::kOk) s = CheckDistance(maxDistance);
  Report(status, s);
  if (s != Status::kOk) return std::nullopt;

  const Impl& m = impl_->Settled();
  const detail::Ray ray = detail::MakeRay(origin, dir);
  float best = maxDistance;
  std::uint32_t bestSlot = Impl::kNoSlot;
  auto leaf = [&](std::uint32_t slot) {
    const Impl::Proxy& p = m.Slot(slot);
    float hit = 0.0f;
    if (detail::RayShape(ray, p.shape, best, hit) &&
        (hit < best || bestSlot == Impl::kNoSlot || p.sequence < m.Slot(bestSlot).sequence)) {
      best = hit;
      bestSlot = slot;
    }
  };

  RayWalk(m.wide, ray, glm::vec3(0.0f), best, layerMask, leaf);
  RayScan(m.recent, ray, glm::vec3(0.0f), best, layerMask, leaf);
  if (bestSlot == Impl::kNoSlot) return std::nullopt;
  const Impl::Proxy& p = m.Slot(bestSlot);
  return RayHit{{bestSlot, p.generation}, p.userData, origin + best * dir, best};
}

std::optional<RayHit> PhysicsIndex::BoxCast(glm::vec3 center, glm::vec3 halfExtents,
                                            glm::vec3 direction, glm::quat rotation,
                                            float maxDistance, std::uint32_t layerMask,
                                            Status* status) const {
  detail::MovingBox box;
  Status s = Finite(center) && Finite(halfExtents) ? UnitDirection(direction, box.dir)
                                                   : Status::kNotFinite;
  if (s == Status::kOk) s = CheckDistance(maxDistance);
  if (s == Status::kOk && !NonNegative(halfExtents)) s = Status::kNegativeSize;
  if (s == Status::kOk) s = RotationAxes(rotation, box.axes);
  Report(status, s);
  if (s != Status::kOk) return std::nullopt;
  box.center = center;
  box.halfExtents = halfExtents;

  const Impl& m = impl_->Settled();
  // Sweeping the box's bounds along the ray is a ray against every node box grown by them.
  const glm::vec3 reach = glm::abs(box.axes[0]) * halfExtents.x +
                          glm::abs(box.axes[1]) * halfExtents.y +
                          glm::abs(box.axes[2]) * halfExtents.z;
  const detail::Ray ray = detail::MakeRay(center, box.dir);
  // Cheap rejection on a shape's own bounds, grown a little so that a box sliding exactly
  // along a face is left to the exact test.
  const glm::vec3 slack = reach + glm::vec3(1e-4f);
  float best = maxDistance;
  std::uint32_t bestSlot = Impl::kNoSlot;
  glm::vec3 bestPoint(0.0f);
  auto leaf = [&](std::uint32_t slot) {
    const Impl::Proxy& p = m.Slot(slot);
    float lower = 0.0f;
    if (!detail::RayAabb(ray, detail::Inflate(p.tight, slack), best, lower)) return;
    float hit = 0.0f;
    glm::vec3 point(0.0f);
    if (detail::CastBox(box, p.shape, best, hit, point) == CastOutcome::kHit &&
        (hit < best || bestSlot == Impl::kNoSlot || p.sequence < m.Slot(bestSlot).sequence)) {
      best = hit;
      bestSlot = slot;
      bestPoint = point;
    }
  };

  RayWalk(m.wide, ray, reach, best, layerMask, leaf);
  RayScan(m.recent, ray, reach, best, layerMask, leaf);
  if (bestSlot == Impl::kNoSlot) return std::nullopt;
  const Impl::Proxy& p = m.Slot(bestSlot);
  return RayHit{{bestSlot, p.generation}, p.userData, bestPoint, best};
}

Status PhysicsIndex::OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask,
                                   std::vector<Hit>& out) const {
  out.clear();
  if (!Finite(center) || !Finite(radius)) return Status::kNotFinite;
  if (radius < 0.0f) return Status::kNegativeSize;

  const Impl& m = impl_->Settled();
  const float r2 = radius * radius;
  auto leaf = [&](std::uint32_t slot) {
    const Impl::Proxy& p = m.Slot(slot);
    if (detail::DistanceSquared(p.tight, center) <= r2 &&
        detail::SphereTouches(p.shape, center, radius)) {
      out.push_back({{slot, p.generation}, p.userData});
    }
  };
  // Tests the four lanes of a node: leaves go to `leaf`, inner nodes onto `stack`.
  auto visit = [&](const detail::WideNode& n, Stack<std::int32_t>* stack) {
    float d2[4];
    // Distance squared from the centre to each box.
    for (int k = 0; k < 4; ++k) {
      const float dx = center.x - Min(Max(center.x, n.loX[k]), n.hiX[k]);
      const float dy = center.y - Min(Max(center.y, n.loY[k]), n.hiY[k]);
      const float dz = center.z - Min(Max(center.z, n.loZ[k]), n.hiZ[k]);
      d2[k] = dx * dx + dy * dy + dz * dz;
    }
    for (unsigned lanes = LaneMask(d2, r2, n, layerMask); lanes != 0; lanes &= lanes - 1) {
      const int k = std::countr_zero(lanes);
      if (n.child[k] >= 0) {
        stack->Push(n.child[k]);
      } else {
        leaf(static_cast<std::uint32_t>(~n.child[k]));
      }
    }
  };
  if (!m.wide.Empty()) {
    const detail::WideNode* nodes = m.wide.Nodes();
    Stack<std::int32_t> stack;
    stack.Push(0);
    while (!stack.Empty()) visit(nodes[stack.Pop()], &stack);
  }
  for (std::size_t i = 0; i < m.recent.NodeCount(); ++i) visit(m.recent.Nodes()[i], nullptr);
  if (out.size() > 1) {
    std::sort(out.begin(), out.end(), [&m](const Hit& a, const Hit& b) {
      return m.Slot(a.proxy.index).sequence < m.Slot(b.proxy.index).sequence;
    });
  }
  return Status::kOk;
}

}  // namespace pieces::physics
