#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/aabb_tree.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physics.h"

namespace pieces::physics {

using detail::Aabb;
using detail::AabbTree;
using detail::CastOutcome;
using detail::Kind;
using detail::ShapeData;

namespace {

bool Finite(float f) { return std::isfinite(f); }
bool Finite(glm::vec3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(glm::quat q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }
bool NonNegative(glm::vec3 v) { return v.x >= 0.0f && v.y >= 0.0f && v.z >= 0.0f; }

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

}  // namespace

struct PhysicsIndex::Impl {
  struct Proxy {
    ShapeData shape;
    Aabb tight;
    std::uint64_t sequence = 0;
    std::uint32_t userData = 0;
    std::uint32_t layer = 0;
    std::uint32_t generation = 0;
    std::int32_t leaf = AabbTree::kNull;  // kNull while the slot is free
    std::uint32_t nextFree = 0;
  };

  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  AabbTree tree;
  std::vector<Proxy> proxies;
  std::uint32_t freeSlot = kNoSlot;
  std::uint64_t nextSequence = 0;
  std::size_t count = 0;

  Proxy* Find(ProxyId id) {
    if (id.index >= proxies.size()) return nullptr;
    Proxy& p = proxies[id.index];
    return p.leaf != AabbTree::kNull && p.generation == id.generation ? &p : nullptr;
  }
  const Proxy& Slot(std::uint32_t i) const { return proxies[i]; }
};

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
  p.sequence = m.nextSequence++;
  p.userData = userData;
  p.layer = layer;
  p.leaf = m.tree.CreateLeaf(Inflate(p.tight, MarginFor(p.tight)), slot, 1u << layer);
  ++m.count;
  return {slot, p.generation};
}

Status PhysicsIndex::Update(ProxyId id, const Shape& shape) {
  Impl::Proxy* p = impl_->Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  ShapeData data;
  const Status s = Convert(shape, data);
  if (s != Status::kOk) return s;
  p->shape = data;
  p->tight = detail::Bounds(data);
  // Re-insert when the shape left its enlarged box, or shrank so much that the box would make
  // queries visit it needlessly.
  const glm::vec3 margin = MarginFor(p->tight);
  const Aabb& fat = impl_->tree.BoxOf(p->leaf);
  if (!detail::Contains(fat, p->tight) || !detail::Contains(Inflate(p->tight, 4.0f * margin), fat)) {
    impl_->tree.MoveLeaf(p->leaf, Inflate(p->tight, margin));
  }
  return Status::kOk;
}

Status PhysicsIndex::SetLayer(ProxyId id, std::uint32_t layer) {
  Impl::Proxy* p = impl_->Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  if (layer >= 32) return Status::kBadLayer;
  p->layer = layer;
  impl_->tree.SetLayerBits(p->leaf, 1u << layer);
  return Status::kOk;
}

Status PhysicsIndex::Remove(ProxyId id) {
  Impl::Proxy* p = impl_->Find(id);
  if (p == nullptr) return Status::kUnknownProxy;
  impl_->tree.DestroyLeaf(p->leaf);
  p->leaf = AabbTree::kNull;
  ++p->generation;
  p->nextFree = impl_->freeSlot;
  impl_->freeSlot = id.index;
  --impl_->count;
  return Status::kOk;
}

bool PhysicsIndex::Contains(ProxyId id) const { return impl_->Find(id) != nullptr; }
std::size_t PhysicsIndex::Count() const { return impl_->count; }
int PhysicsIndex::TreeHeightForTesting() const { return impl_->tree.Height(); }
bool PhysicsIndex::TreeIsValidForTesting() const { return impl_->tree.Validate(); }

std::optional<RayHit> PhysicsIndex::Raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            Status* status) const {
  glm::vec3 dir(0.0f);
  Status s = Finite(origin) ? UnitDirection(direction, dir) : Status::kNotFinite;
  if (s == Status::kOk) s = CheckDistance(maxDistance);
  Report(status, s);
  if (s != Status::kOk) return std::nullopt;

  const Impl& m = *impl_;
  const AabbTree::Node* nodes = m.tree.Nodes();
  const detail::Ray ray = detail::MakeRay(origin, dir);
  float best = maxDistance;
  std::uint32_t bestSlot = Impl::kNoSlot;

  Stack<Pending> stack;
  float t = 0.0f;
  const std::int32_t root = m.tree.Root();
  if (root != AabbTree::kNull && (nodes[root].layerBits & layerMask) != 0 &&
      detail::RayAabb(ray, nodes[root].box, best, t)) {
    stack.Push({root, t});
  }
  while (!stack.Empty()) {
    const Pending top = stack.Pop();
    if (top.t > best) continue;  // a closer hit was found after this was pushed
    const AabbTree::Node& n = nodes[top.node];
    if (n.IsLeaf()) {
      const Impl::Proxy& p = m.Slot(n.item);
      float hit = 0.0f;
      if (detail::RayShape(ray, p.shape, best, hit) &&
          (hit < best || bestSlot == Impl::kNoSlot || p.sequence < m.Slot(bestSlot).sequence)) {
        best = hit;
        bestSlot = n.item;
      }
      continue;
    }
    // Visit the nearer child first: its hits prune the farther one.
    float t1 = 0.0f;
    float t2 = 0.0f;
    const bool in1 = (nodes[n.child1].layerBits & layerMask) != 0 &&
                     detail::RayAabb(ray, nodes[n.child1].box, best, t1);
    const bool in2 = (nodes[n.child2].layerBits & layerMask) != 0 &&
                     detail::RayAabb(ray, nodes[n.child2].box, best, t2);
    if (in1 && in2) {
      if (t1 <= t2) {
        stack.Push({n.child2, t2});
        stack.Push({n.child1, t1});
      } else {
        stack.Push({n.child1, t1});
        stack.Push({n.child2, t2});
      }
    } else if (in1) {
      stack.Push({n.child1, t1});
    } else if (in2) {
      stack.Push({n.child2, t2});
    }
  }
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

  const Impl& m = *impl_;
  const AabbTree::Node* nodes = m.tree.Nodes();
  // Sweeping the box's bounds along the ray is a ray against every node box grown by them.
  const glm::vec3 reach = glm::abs(box.axes[0]) * halfExtents.x +
                          glm::abs(box.axes[1]) * halfExtents.y +
                          glm::abs(box.axes[2]) * halfExtents.z;
  const detail::Ray ray = detail::MakeRay(center, box.dir);
  float best = maxDistance;
  std::uint32_t bestSlot = Impl::kNoSlot;
  glm::vec3 bestPoint(0.0f);

  Stack<Pending> stack;
  auto enters = [&](std::int32_t i, float& t) {
    return (nodes[i].layerBits & layerMask) != 0 &&
           detail::RayAabb(ray, detail::Inflate(nodes[i].box, reach), best, t);
  };
  float t = 0.0f;
  const std::int32_t root = m.tree.Root();
  if (root != AabbTree::kNull && enters(root, t)) stack.Push({root, t});
  while (!stack.Empty()) {
    const Pending top = stack.Pop();
    if (top.t > best) continue;
    const AabbTree::Node& n = nodes[top.node];
    if (n.IsLeaf()) {
      const Impl::Proxy& p = m.Slot(n.item);
      float lower = 0.0f;
      if (!detail::RayAabb(ray, detail::Inflate(p.tight, reach), best, lower)) continue;
      float hit = 0.0f;
      glm::vec3 point(0.0f);
      if (detail::CastBox(box, p.shape, best, hit, point) == CastOutcome::kHit &&
          (hit < best || bestSlot == Impl::kNoSlot || p.sequence < m.Slot(bestSlot).sequence)) {
        best = hit;
        bestSlot = n.item;
        bestPoint = point;
      }
      continue;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    const bool in1 = enters(n.child1, t1);
    const bool in2 = enters(n.child2, t2);
    if (in1 && in2) {
      if (t1 <= t2) {
        stack.Push({n.child2, t2});
        stack.Push({n.child1, t1});
      } else {
        stack.Push({n.child1, t1});
        stack.Push({n.child2, t2});
      }
    } else if (in1) {
      stack.Push({n.child1, t1});
    } else if (in2) {
      stack.Push({n.child2, t2});
    }
  }
  if (bestSlot == Impl::kNoSlot) return std::nullopt;
  const Impl::Proxy& p = m.Slot(bestSlot);
  return RayHit{{bestSlot, p.generation}, p.userData, bestPoint, best};
}

Status PhysicsIndex::OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask,
                                   std::vector<Hit>& out) const {
  out.clear();
  if (!Finite(center) || !Finite(radius)) return Status::kNotFinite;
  if (radius < 0.0f) return Status::kNegativeSize;

  const Impl& m = *impl_;
  const AabbTree::Node* nodes = m.tree.Nodes();
  const float r2 = radius * radius;
  Stack<std::int32_t> stack;
  if (m.tree.Root() != AabbTree::kNull) stack.Push(m.tree.Root());
  while (!stack.Empty()) {
    const AabbTree::Node& n = nodes[stack.Pop()];
    if ((n.layerBits & layerMask) == 0 || detail::DistanceSquared(n.box, center) > r2) continue;
    if (n.IsLeaf()) {
      const Impl::Proxy& p = m.Slot(n.item);
      if (detail::DistanceSquared(p.tight, center) <= r2 &&
          detail::SphereTouches(p.shape, center, radius)) {
        out.push_back({{n.item, p.generation}, p.userData});
      }
      continue;
    }
    stack.Push(n.child2);
    stack.Push(n.child1);
  }
  if (out.size() > 1) {
    std::sort(out.begin(), out.end(), [&m](const Hit& a, const Hit& b) {
      return m.Slot(a.proxy.index).sequence < m.Slot(b.proxy.index).sequence;
    });
  }
  return Status::kOk;
}

}  // namespace pieces::physics
