// A scene owns its objects. Replacing the active scene destroys every object in it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace pieces {

class World;

// Told about changes that spatial structures must follow.
class SceneObserver {
 public:
  virtual ~SceneObserver() = default;
  // The world pose of an object with watchTransform set changed (itself or an ancestor).
  virtual void OnTransformChanged(GameObject& object) = 0;
  // activeInHierarchy may have changed for root and its subtree.
  virtual void OnActiveChanged(GameObject& root) = 0;
  virtual void OnLayerChanged(GameObject& object) = 0;
  // The object is about to be destroyed.
  virtual void OnDestroyed(GameObject& object) = 0;
};

class Scene {
 public:
  Scene(World& world, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  World& world() const { return *world_; }
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }

  // A new active object with a transform, as the last child of parent (or the last root).
  // componentRoom: see GameObject.
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr,
                               std::size_t componentRoom = 1);
  const std::vector<Transform*>& Roots() const { return roots_.Items(); }
  std::size_t ObjectCount() const { return objects_.size(); }

  // The object at a path of names from the root ("Board/Cell 3"); the first match at each
  // level, in child order. Inactive objects are included.
  GameObject* FindPath(std::string_view path) const;
  // Active objects only, in hierarchy order.
  GameObject* FindByName(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  void FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
  template <class T>
  T* FindObjectOfType() const {
    for (Transform* root : Roots())
      if (T* t = root->gameObject().GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out) const {
    for (Transform* root : Roots()) root->gameObject().GetComponentsInChildren<T>(out);
  }
  // Every object, active or not, in hierarchy order.
  void AllObjects(std::vector<GameObject*>& out) const;
  // The components that ask to be kept (Component::KeptByScene), as a walk over the scene
  // finds them: on objects active in the hierarchy, in hierarchy order, each object's in
  // component order, destroyed ones left out. Those of objects that have not woken yet
  // are there too.
  void KeptComponents(std::vector<Component*>& out) const;

  SceneObserver* observer = nullptr;

 private:
  friend class GameObject;
  friend class Transform;
  friend class World;
  void AddRoot(Transform* t, int index = -1);
  void RemoveRoot(Transform* t);
  void Release(GameObject* object);  // frees an object already detached and torn down
  // Destroys every object. The world calls it while the scene is still its current one, so
  // an OnDestroy that reaches the scene through the world finds the scene that is going.
  void DestroyAll();

  World* world_;
  bool live_ = false;  // the active scene: components added to active objects wake at once
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  SiblingList roots_;
  // Added as they are added to objects of this scene; those gone since are dropped as the
  // list is read.
  mutable std::vector<Ref<Component>> kept_;
};

}  // namespace pieces
