// Colliders on scene objects and the physics queries of the active scene. The world
// shapes follow the objects' transforms, activation, layers and the colliders' enabled
// flags; queries never report a disabled collider or one on an inactive object.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace pieces {

template <class C>
class TypeBuilder;
class World;

// Every layer.
inline constexpr std::uint32_t kDefaultLayers = 0xFFFFFFFFu;

class Collider : public Component {
 public:
  Collider();
  Collider(const Collider& other);
  ~Collider() override;
  void Awake() override;
  void OnDestroy() override;
  void OnEnabledChanged() override;
  bool HasFrameSteps() const override { return false; }
  // Call after changing a shape field at run time.
  void Refresh();
  // The collider's shape in world space.
  physics::Shape WorldShape() const;
  // The creation sequence number: queries that return several colliders keep this order.
  std::uint64_t sequence() const { return sequence_; }

  glm::vec3 center{0.0f};

 private:
  friend class Physics;
  std::uint64_t sequence_ = 0;
  std::uint32_t slot_ = std::numeric_limits<std::uint32_t>::max();
  physics::ProxyId proxy_;
  // Its place in the physics dirty list while it waits there to follow its transform.
  std::uint32_t dirtyIndex_ = std::numeric_limits<std::uint32_t>::max();
};

class BoxCollider final : public Collider {
 public:
  glm::vec3 size{1.0f};
  static void Reflect(TypeBuilder<BoxCollider>& t);
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;
  static void Reflect(TypeBuilder<SphereCollider>& t);
};

class CapsuleCollider final : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;  // the axis: 0 X, 1 Y, 2 Z
  static void Reflect(TypeBuilder<CapsuleCollider>& t);
};

struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  glm::vec3 point{0.0f};
  float distance = 0.0f;
  Transform& transform() const { return gameObject->transform(); }
};

class Physics final : public SceneObserver {
 public:
  explicit Physics(World& world);
  ~Physics() override;

  // The closest collider hit, if any, within maxDistance along the ray.
  std::optional<RaycastHit> Raycast(const Ray& ray,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    std::uint32_t layerMask = kDefaultLayers);
  // What is under a point of the screen (pixels, origin bottom left): the closest collider
  // on the ray of the world's main camera (Camera::Main) through it, with no distance limit;
  // none when there is no main camera, and none while the pointer's press belongs to the UI
  // (UiSystem::HoldsPointer: it went down on a visible button or panel), so a tap on a
  // button never also picks what lies behind it. The pointer's picking in every game goes
  // through here.
  std::optional<RaycastHit> PickAt(glm::vec2 screenPoint, std::uint32_t layerMask = kDefaultLayers);
  // The first collider met by the box swept from centre along direction; colliders the box
  // overlaps at its start are not reported.
  std::optional<RaycastHit> BoxCast(const glm::vec3& center, const glm::vec3& halfExtents,
                                    const glm::vec3& direction, const glm::quat& rotation,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    std::uint32_t layerMask = kDefaultLayers);
  // Every collider touching the sphere, in the colliders' creation order.
  void OverlapSphere(const glm::vec3& center, float radius, std::uint32_t layerMask,
                     std::vector<Collider*>& out);
  std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                       std::uint32_t layerMask = kDefaultLayers);

  std::size_t ProxyCount() const { return index_.Count(); }

  // SceneObserver
  void OnTransformChanged(GameObject& object) override;
  void OnActiveChanged(GameObject& root) override;
  void OnLayerChanged(GameObject& object) override;
  void OnDestroyed(GameObject& object) override;

 private:
  friend class Collider;
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  // Adds, updates or removes the collider's proxy to match its state.
  void Refresh(Collider& collider);
  void MarkDirty(Collider& collider);
  // Calls f with each collider of the object that may be registered.
  template <class F>
  void ForEachRegistered(GameObject& object, F&& f);
  void CompactDirty();
  void Sync();
  bool Check(physics::Status status, const char* query);
  std::optional<RaycastHit> ToHit(const std::optional<physics::RayHit>& hit) const;

  World& world_;
  physics::PhysicsIndex index_;
  std::vector<Collider*> slots_;
  std::vector<std::uint32_t> freeSlots_;
  // Colliders whose world shape changed since the last query, in the order they changed; a
  // collider that goes leaves a hole (nullptr), so removal is O(1) and the order stays.
  std::vector<Collider*> dirty_;
  std::size_t dirtyHoles_ = 0;
  std::vector<physics::Hit> hits_;
  std::uint64_t nextSequence_ = 1;
};

}  // namespace pieces
