/*
 * Keeps a scene's objects in two structures: an owning array in no particular order, and a tree of
 * transforms hanging from the root list. Creation enters an object in both. Teardown runs through
 * the world, which unlinks the transform first and then calls back to free the object's slot.
 * Lookups walk the tree, so their results follow hierarchy order, not array order.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/world.h"

namespace pieces {

Scene::Scene(World& world, std::string name, int buildIndex)
    : world_(&world), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() {
  // Does nothing if the world has already emptied the scene; a staged scene dropped before
  // activation is torn down here.
  DestroyAll();
}

void Scene::DestroyAll() {
  // Last root first, each tree children before parents, so no object outlives its parent's
  // bookkeeping. A root made by an OnDestroy meanwhile goes too.
  while (!roots_.Empty()) world_->DestroyImmediate(&roots_.Back()->gameObject());
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent,
                                    std::size_t componentRoom) {
  auto object = std::make_unique<GameObject>(*this, std::move(name), componentRoom);
  GameObject* raw = object.get();
  // Must be read before the push: the current size is the index the object is about to take, and
  // Release finds it by that index.
  raw->sceneSlot_ = objects_.size();
  objects_.push_back(std::move(object));
  // A parent from another scene is ignored and the object becomes a root here.
  if (parent && &parent->gameObject().scene() == this) {
    raw->transform_->parent_ = parent;
    parent->children_.PushBack(raw->transform_);
    raw->RefreshActiveInHierarchy();
  } else {
    roots_.PushBack(raw->transform_);
  }
  return raw;
}

void Scene::AddRoot(Transform* t, int index) {
  if (index < 0 || index >= static_cast<int>(roots_.Size()))
    roots_.PushBack(t);
  else
    roots_.Insert(static_cast<std::size_t>(index), t);
}

void Scene::RemoveRoot(Transform* t) {
  roots_.Remove(t);
}

void Scene::Release(GameObject* object) {
  const std::size_t slot = object->sceneSlot_;
  if (slot >= objects_.size() || objects_[slot].get() != object) return;
  // The last object fills the gap, so freeing takes constant time. With five objects, releasing
  // slot 1 moves the one from slot 4 there and sets its sceneSlot_ to 1.
  if (slot != objects_.size() - 1) {
    std::swap(objects_[slot], objects_.back());
    objects_[slot]->sceneSlot_ = slot;
  }
  objects_.pop_back();
}

namespace {
GameObject* FindChildNamed(const std::vector<Transform*>& list, std::string_view name) {
  for (Transform* t : list)
    if (t->gameObject().name == name) return &t->gameObject();
  return nullptr;
}

template <class Pred>
GameObject* FindActive(const std::vector<Transform*>& list, const Pred& pred) {
  for (Transform* t : list) {
    GameObject& o = t->gameObject();
    // Skips the whole subtree, since nothing below an inactive object is active.
    if (!o.activeSelf()) continue;
    if (pred(o)) return &o;
    if (GameObject* found = FindActive(t->Children(), pred)) return found;
  }
  return nullptr;
}

void CollectAll(const std::vector<Transform*>& list, std::vector<GameObject*>& out) {
  for (Transform* t : list) {
    out.push_back(&t->gameObject());
    CollectAll(t->Children(), out);
  }
}
}  // namespace

// There is no backtracking: with two roots named "Board", "Board/Cell 3" is sought only under the
// first. An empty path gives nullptr.
GameObject* Scene::FindPath(std::string_view path) const {
  const std::vector<Transform*>* level = &Roots();
  GameObject* found = nullptr;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    found = FindChildNamed(*level, part);
    if (!found) return nullptr;
    level = &found->transform().Children();
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return found;
}

GameObject* Scene::FindByName(std::string_view name) const {
  return FindActive(Roots(), [&](const GameObject& o) { return o.name == name; });
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  return FindActive(Roots(), [&](const GameObject& o) { return o.tag == tag; });
}

void Scene::FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  // A predicate that never accepts keeps the walk going through every active object; matches are
  // appended to out.
  FindActive(Roots(), [&](GameObject& o) {
    if (o.tag == tag) out.push_back(&o);
    return false;
  });
}

void Scene::AllObjects(std::vector<GameObject*>& out) const {
  CollectAll(Roots(), out);
}

void Scene::KeptComponents(std::vector<Component*>& out) const {
  // Each found one with its place: one past the sibling index of each object from its
  // root down to its own, then 0 (before any child of the object), then its index among
  // the object's components. The list is short (a scene has a few canvases), so the
  // places are simply made and sorted.
  struct Found {
    std::vector<std::size_t> place;
    Component* component;
  };
  std::vector<Found> found;
  std::size_t live = 0;
  for (const Ref<Component>& ref : kept_) {
    Component* c = ref.Get();
    if (!c) continue;
    // Compacts in place: live never passes the entry being read. Inactive components stay listed,
    // as they may become active again.
    kept_[live++] = ref;
    const GameObject& object = c->gameObject();
    if (c->destroyed_ || !object.activeInHierarchy()) continue;
    Found f{{}, c};
    const auto& components = object.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
      if (components[i].get() == c) f.place.push_back(i);
    f.place.push_back(0);
    for (const Transform* t = &object.transform(); t; t = t->Parent())
      f.place.push_back(static_cast<std::size_t>(t->GetSiblingIndex()) + 1);
    // Built from the component upwards, then turned round. Component 2 on the second child of the
    // first root gives 2, 0, 2, 1, reversed to 1, 2, 0, 2. The root's own component 1 has 1, 0, 1
    // and sorts first.
    std::reverse(f.place.begin(), f.place.end());
    found.push_back(std::move(f));
  }
  kept_.resize(live);
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.place < b.place; });
  for (const Found& f : found) out.push_back(f.component);
}

}  // namespace pieces
