// Scene objects, their components and transforms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/block_pool.h"
#include "engine/core/handle.h"

namespace pieces {

class GameObject;
class Scene;
class Transform;
class World;
struct ComponentType;
struct SiblingNames;
struct SiblingNameFamily;

// Behaviour attached to a scene object. The frame loop calls the steps below; a component
// overrides the ones it needs.
class Component : public Object {
 public:
  Component() = default;
  // A copy (made by Instantiate) belongs to no object yet and has run no step.
  Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override = default;
  // Components come and go with their objects by the thousand: from the small blocks, by
  // size. A class that needs more than their alignment gets the heap's.
  static void* operator new(std::size_t size) { return pool::AllocateSmall(size); }
  static void operator delete(void* p, std::size_t size) { pool::FreeSmall(p, size); }
  static void* operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* p, std::size_t, std::align_val_t align) {
    ::operator delete(p, align);
  }

  // Creation step: when the object is created active, or first activated.
  virtual void Awake() {}
  // Before the component's first Update.
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  // Just before the component is destroyed.
  virtual void OnDestroy() {}
  // An editor value changed (scene data applied to a live component).
  virtual void OnValidate() {}
  // After SetEnabled changed the flag.
  virtual void OnEnabledChanged() {}
  // Whether the frame loop calls Start, Update and LateUpdate. Data-only components (a
  // transform, a renderer, a collider) say no, so a frame visits only behaviour.
  virtual bool HasFrameSteps() const { return true; }
  // Whether Start, Update and LateUpdate still run while the world is paused: the menu that
  // paused the level does, the level itself does not.
  virtual bool RunsWhilePaused() const { return false; }
  // Whether its scene keeps it on a list (Scene::KeptComponents) from the moment it is
  // added: the few components that must be found among thousands of objects (a canvas)
  // say yes, and are then found without a walk over the scene.
  virtual bool KeptByScene() const { return false; }

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  World& world() const;
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;
  const ComponentType* type() const { return type_; }
  // Whether the creation step has run.
  bool awoken() const { return awoken_; }
  std::string_view TypeName() const;

  // A disabled component gets no Start, Update or LateUpdate; a disabled collider is never
  // reported by queries.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

 private:
  friend class GameObject;
  friend class World;
  friend class Scene;
  friend class Transform;
  friend class ComponentRegistry;
  friend class RoutineScheduler;
  // Packed into as few bytes as they fit: a scene has tens of thousands of components, and
  // what the frame loop and teardown read of each lies in its first cache line.
  GameObject* gameObject_ = nullptr;
  const ComponentType* type_ = nullptr;
  // The places in the world's lists of the Start, Update and LateUpdate steps; kNoStepSlot
  // when not on one.
  static constexpr std::uint32_t kNoStepSlot = 0xFFFFFFFFu;
  std::uint32_t stepSlots_[3] = {kNoStepSlot, kNoStepSlot, kNoStepSlot};
  std::uint32_t routineHead_ = 0xFFFFFFFFu;  // the first of its routines (a scheduler slot)
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool destroying_ = false;  // OnDestroy is running or has run: it runs once
  bool counted_ = false;     // in World::LiveComponentCount
};

// The registered type of a component class, or nullptr while it has none.
const ComponentType* RegisteredComponentType(const std::type_info& type);

// c as a T, or nullptr. For a final T the component's registered type says it with a pointer
// comparison: a component's type() is its own class's registration whenever both are known,
// and a final class has no subclass that could match too. Otherwise (a base class, a class
// not registered) it is the dynamic cast.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T>) {
    static const ComponentType* known = nullptr;
    if (!known) known = RegisteredComponentType(typeid(T));
    if (known && c->type()) return c->type() == known ? static_cast<T*>(c) : nullptr;
  }
  return dynamic_cast<T*>(c);
}

// An ordered list of siblings: a scene's roots, a transform's children. Removing one is
// O(1) wherever it is: it leaves a hole that the next read of the list closes (removing the
// last one, as teardown does going last to first, leaves none). Reads see no holes.
class SiblingList {
 public:
  SiblingList();
  ~SiblingList();
  SiblingList(const SiblingList&) = delete;
  SiblingList& operator=(const SiblingList&) = delete;

  const std::vector<Transform*>& Items() const {
    if (holes_ != 0) Compact();
    return items_;
  }
  std::size_t Size() const { return items_.size() - holes_; }
  bool Empty() const { return items_.empty(); }  // the last item is never a hole
  Transform* Back() const { return items_.empty() ? nullptr : items_.back(); }
  void PushBack(Transform* t);
  // Room for count items in all, made at once.
  void Reserve(std::size_t count) { items_.reserve(count); }
  // At index, clamped to the list.
  void Insert(std::size_t index, Transform* t);
  // False if t is not in this list.
  bool Remove(Transform* t);
  // Size() if t is not in this list.
  std::size_t IndexOf(const Transform* t) const;

  // Names copy, one of this list, apart from the others (World::Instantiate): when another
  // has its name, it becomes "Base (N)" with N the smallest number from 2 that none has.
  // frame is the world's frame count (see SiblingNames in object.cpp).
  void NameApart(Transform& copy, std::uint64_t frame);

 private:
  void Compact() const;
  mutable std::vector<Transform*> items_;
  mutable std::size_t holes_ = 0;
  // The names of the items by base name, made on the first NameApart.
  std::unique_ptr<SiblingNames> names_;
};

// Position, rotation and scale of an object relative to its parent, and the ordered
// children. World values are derived and cached until something above them changes.
class Transform final : public Component {
 public:
  Transform() = default;
  Transform(const Transform& other);
  bool HasFrameSteps() const override { return false; }
  static void* operator new(std::size_t size) { return BlockPool<Transform>::Allocate(size); }
  static void operator delete(void* p, std::size_t size) { BlockPool<Transform>::Free(p, size); }

  glm::vec3 LocalPosition() const { return localPosition_; }
  glm::quat LocalRotation() const { return localRotation_; }
  glm::vec3 LocalScale() const { return localScale_; }
  glm::vec3 LocalEulerAngles() const;
  // Inline: tweens set them for every piece in flight, every frame.
  void SetLocalPosition(const glm::vec3& position) {
    localPosition_ = position;
    LocalChanged();
  }
  void SetLocalRotation(const glm::quat& rotation) {
    localRotation_ = glm::normalize(rotation);
    LocalChanged();
  }
  void SetLocalScale(const glm::vec3& scale) {
    localScale_ = scale;
    LocalChanged();
  }
  void SetLocalEulerAngles(const glm::vec3& degrees);

  glm::vec3 Position() const {
    UpdateCache();
    return glm::vec3(world_[3]);
  }
  glm::quat Rotation() const {
    UpdateCache();
    return worldRotation_;
  }
  // The world scale, ignoring shear: the product of the local scales up the hierarchy.
  glm::vec3 LossyScale() const {
    UpdateCache();
    return worldScale_;
  }
  glm::vec3 EulerAngles() const;
  void SetPosition(const glm::vec3& position);
  void SetRotation(const glm::quat& rotation);
  void SetEulerAngles(const glm::vec3& degrees);
  const glm::mat4& LocalToWorld() const {
    UpdateCache();
    return world_;
  }
  glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

  glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
  // Turns the transform so its forward axis points at target, its up axis towards worldUp.
  void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

  Transform* Parent() const { return parent_; }
  // Keeps the world pose unless worldPositionStays is false. A parent inside this
  // transform's own subtree is refused.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const { return static_cast<int>(children_.Size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& Children() const { return children_.Items(); }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const Transform& ancestor) const;

 private:
  friend class GameObject;
  friend class Scene;
  friend class World;
  friend class SiblingList;
  friend struct SiblingNames;
  void MarkChanged();
  // A local value was set: the cached world pose of this transform and its descendants is
  // thrown away. Inline for the common case, a transform without children whose object no
  // spatial structure watches (a piece in flight): then only its own flag is set.
  void LocalChanged();
  // The rest of LocalChanged: the observer is told, the children marked.
  void ChangedBelow();
  void UpdateCache() const {
    if (dirty_) Recompute();
  }
  void Recompute() const;

  // What a setter writes and reads sits together, at the front: the local values, the
  // flag and the links, so that setting a value touches as few cache lines as can be.
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  mutable bool dirty_ = true;
  Transform* parent_ = nullptr;
  SiblingList children_;
  std::size_t siblingIndex_ = 0;  // the place in the parent's children or the scene's roots

  // Where the siblings' name index holds this transform (SiblingNames).
  SiblingNameFamily* nameFamily_ = nullptr;
  std::size_t nameNumber_ = 0;

  mutable glm::mat4 world_{1.0f};
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::vec3 worldScale_{1.0f};
};

class GameObject final : public Object {
 public:
  // componentRoom: how many components (its transform included) to make room for at once.
  GameObject(Scene& scene, std::string name, std::size_t componentRoom = 1);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  static void* operator new(std::size_t size) { return BlockPool<GameObject>::Allocate(size); }
  static void operator delete(void* p, std::size_t size) { BlockPool<GameObject>::Free(p, size); }

  std::string name;
  std::string tag = "Untagged";

  int layer() const { return layer_; }
  void SetLayer(int layer);
  bool activeSelf() const { return activeSelf_; }
  // Active itself and every ancestor active. Kept up to date as objects are activated,
  // deactivated and moved to other parents, so that asking costs nothing: the frame loop
  // asks it of every component each step.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // Scheduled for destruction at the end of the frame, or destroyed.
  bool IsDestroyed() const { return destroyed_ || destroyScheduled_; }

  Transform& transform() const { return *transform_; }
  Scene& scene() const { return *scene_; }
  World& world() const;

  // The component, or nullptr when a creation step it ran destroyed the object (and the
  // component with it). Components added to an inactive object, or to an object of a scene
  // being built, are never nullptr.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  // The list is in the small blocks (see block_pool.h): every object has one.
  using ComponentList =
      std::vector<std::unique_ptr<Component>, SmallBlockAllocator<std::unique_ptr<Component>>>;
  const ComponentList& Components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed_) out.push_back(t);
  }
  // This object first, then its descendants depth first in child order. Inactive objects
  // are passed over unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  // This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const;

  // "Root/Child/Grandchild" from the scene root.
  std::string Path() const;

  // Set by spatial structures that follow this object's world pose.
  bool watchTransform = false;
  // Set on a template's root, which stays inactive in the assets scene so it never runs:
  // the active flag that copies made by World::Instantiate take instead of activeSelf, and
  // the name the template is known by ("colourtray/Tray"; the root is named "Tray").
  std::optional<bool> instanceActive;
  std::string templateName;

 private:
  friend class Scene;
  friend class World;
  friend class Component;
  friend class Transform;
  Scene* scene_;
  Transform* transform_ = nullptr;
  ComponentList components_;
  // Derives activeInHierarchy_ of this object from its parent's, and of its descendants
  // wherever that changed it.
  void RefreshActiveInHierarchy();

  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  // World::Destroy was called; the object goes at the end of the frame. Kept apart from
  // destroyed_, which makes DestroyImmediate and Awaken pass the object over.
  bool destroyScheduled_ = false;
  std::size_t sceneSlot_ = 0;
};

inline void Transform::LocalChanged() {
  dirty_ = true;
  if (!children_.Empty() || !gameObject_ || gameObject_->watchTransform) ChangedBelow();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_->Children())
    if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return;
  GetComponents<T>(out);
  for (Transform* child : transform_->Children())
    child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->Parent())
    if (T* found = t->gameObject().GetComponent<T>()) return found;
  return nullptr;
}

// The name a copy made during play had before World::Instantiate told it apart from the
// objects beside it: "Cell (3)" -> "Cell"; any other name as it is.
std::string_view BaseName(std::string_view name);

// Euler angles in degrees, applied about Z, then X, then Y (the inverse order of the axes
// a camera yaw-pitch-roll names).
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& rotation);

}  // namespace pieces
