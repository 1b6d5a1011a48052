#include "engine/core/object.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace pieces {

// ---------------------------------------------------------------- Euler angles

glm::quat EulerToQuat(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  return glm::normalize(glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z)));
}

glm::vec3 QuatToEuler(const glm::quat& rotation) {
  float y = 0, x = 0, z = 0;
  glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(rotation)), y, x, z);
  glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    if (d[i] < 0.0f) d[i] += 360.0f;
    if (d[i] >= 360.0f - 1e-4f) d[i] = 0.0f;
  }
  return d;
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const {
  return gameObject_->transform();
}
World& Component::world() const {
  return gameObject_->world();
}
bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}
void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  OnEnabledChanged();
}
std::string_view Component::TypeName() const {
  return type_ ? std::string_view(type_->name) : "?";
}

// ---------------------------------------------------------------- Transform

Transform::Transform(const Transform& other)
    : Component(other),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

void Transform::MarkChanged() {
  // A dirty transform has dirty descendants, so the walk stops where it meets one. An
  // observed object is told each time its cached pose is thrown away.
  if (dirty_) return;
  dirty_ = true;
  ChangedBelow();
}

void Transform::ChangedBelow() {
  if (gameObject_ && gameObject_->watchTransform && gameObject_->scene_->observer)
    gameObject_->scene_->observer->OnTransformChanged(*gameObject_);
  for (Transform* child : children_.Items()) child->MarkChanged();
}

void Transform::Recompute() const {
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                          glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
  if (parent_) {
    parent_->UpdateCache();
    world_ = parent_->world_ * local;
    worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    worldScale_ = parent_->worldScale_ * localScale_;
  } else {
    world_ = local;
    worldRotation_ = glm::normalize(localRotation_);
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

glm::vec3 Transform::LocalEulerAngles() const {
  return QuatToEuler(localRotation_);
}
void Transform::SetLocalEulerAngles(const glm::vec3& d) {
  SetLocalRotation(EulerToQuat(d));
}

glm::vec3 Transform::EulerAngles() const {
  return QuatToEuler(Rotation());
}

void Transform::SetPosition(const glm::vec3& p) {
  SetLocalPosition(parent_ ? glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(p, 1.0f))
                           : p);
}
void Transform::SetRotation(const glm::quat& r) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * r : r);
}
void Transform::SetEulerAngles(const glm::vec3& d) {
  SetRotation(EulerToQuat(d));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(WorldToLocal() * glm::vec4(p, 1.0f));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  const glm::vec3 forward = target - Position();
  if (glm::dot(forward, forward) < 1e-12f) return;
  const glm::vec3 f = glm::normalize(forward);
  glm::vec3 r = glm::cross(worldUp, f);
  if (glm::dot(r, r) < 1e-12f)
    r = glm::cross(glm::vec3(0, 0, 1) == f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1), f);
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  SetRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

// ---------------------------------------------------------------- SiblingList

// The names of a sibling list's items by base name, so that a copy is named apart from its
// siblings without reading every sibling's name: a board fills a level with thousands of
// copies of a few templates. The list keeps it as items come and go. Names are plain
// fields that game code may change at any time, which the index does not see; so it is
// made again from the items at the first use of each frame, and a plain name it finds
// changed since (an object renamed after it was made) has it made again at once.
struct SiblingNameFamily {
  std::vector<const Transform*> plain;       // named exactly the base
  std::vector<std::uint32_t> numbered;       // [N]: how many are named "base (N)"
  std::map<std::size_t, std::uint32_t> far;  // the same for N from kFar on
  std::size_t firstFree = 2;                 // no N from 2 below this is free
  static constexpr std::size_t kFar = 1 << 16;

  std::uint32_t& Count(std::size_t n) {
    if (n >= kFar) return far[n];
    if (numbered.size() <= n) numbered.resize(n + 1, 0);
    return numbered[n];
  }
  std::uint32_t CountOf(std::size_t n) const {
    if (n >= kFar) {
      const auto it = far.find(n);
      return it == far.end() ? 0 : it->second;
    }
    return n < numbered.size() ? numbered[n] : 0;
  }
};

struct SiblingNames {
  std::uint64_t frame = 0;
  std::unordered_map<std::string, SiblingNameFamily> families;

  void Add(Transform& t) {
    const std::string& name = t.gameObject().name;
    const std::string_view base = BaseName(name);
    SiblingNameFamily& family = families[std::string(base)];
    t.nameFamily_ = &family;
    if (base.size() == name.size()) {
      t.nameNumber_ = 1;
      family.plain.push_back(&t);
      return;
    }
    const std::size_t n = std::strtoul(name.c_str() + base.size() + 2, nullptr, 10);
    t.nameNumber_ = n;
    ++family.Count(n);
    while (family.CountOf(family.firstFree) > 0) ++family.firstFree;
  }
  void Remove(Transform& t) {
    SiblingNameFamily* family = t.nameFamily_;
    if (!family) return;
    t.nameFamily_ = nullptr;
    if (t.nameNumber_ == 1) {
      auto& plain = family->plain;
      const auto it = std::find(plain.begin(), plain.end(), &t);
      if (it != plain.end()) plain.erase(it);
      return;
    }
    if (--family->Count(t.nameNumber_) == 0)
      family->firstFree = std::min(family->firstFree, t.nameNumber_);
  }
};

// An item's place in an index is read only through the index of the list it is on, which
// set it when the item joined or when the index was made: one left by another list is
// never read.
SiblingList::SiblingList() = default;
SiblingList::~SiblingList() = default;

void SiblingList::PushBack(Transform* t) {
  t->siblingIndex_ = items_.size();
  items_.push_back(t);
  if (names_) names_->Add(*t);
}

void SiblingList::Insert(std::size_t index, Transform* t) {
  Compact();
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), t);
  for (std::size_t i = index; i < items_.size(); ++i) items_[i]->siblingIndex_ = i;
  if (names_) names_->Add(*t);
}

bool SiblingList::Remove(Transform* t) {
  const std::size_t i = t->siblingIndex_;
  if (i >= items_.size() || items_[i] != t) return false;
  if (names_) names_->Remove(*t);
  if (i + 1 < items_.size()) {
    items_[i] = nullptr;
    ++holes_;
    return true;
  }
  items_.pop_back();
  while (!items_.empty() && !items_.back()) {
    items_.pop_back();
    --holes_;
  }
  return true;
}

void SiblingList::NameApart(Transform& copy, std::uint64_t frame) {
  const auto rebuild = [&] {
    names_ = std::make_unique<SiblingNames>();
    names_->frame = frame;
    for (Transform* t : Items()) names_->Add(*t);
  };
  if (!names_ || names_->frame != frame) rebuild();
  const std::string& name = copy.gameObject().name;
  const std::string base(BaseName(name));
  // Whether another has the copy's name: a plain one still named so, or a "base (N)".
  const auto taken = [&] {
    const SiblingNameFamily& family = names_->families[base];
    if (base.size() != name.size()) return family.CountOf(copy.nameNumber_) > 1;
    for (const Transform* t : family.plain)
      if (t != &copy && t->gameObject().name == name) return true;
    return false;
  };
  bool isTaken = taken();
  // A plain name that changed since the index was made: it no longer holds, so it is made
  // again (with the object under its new name) and asked again.
  for (const Transform* t : names_->families[base].plain)
    if (t->gameObject().name != base) {
      rebuild();
      isTaken = taken();
      break;
    }
  if (!isTaken) return;
  names_->Remove(copy);
  const std::size_t n = names_->families[base].firstFree;
  copy.gameObject().name = base + " (" + std::to_string(n) + ")";
  names_->Add(copy);
}

std::size_t SiblingList::IndexOf(const Transform* t) const {
  Compact();
  const std::size_t i = t->siblingIndex_;
  return i < items_.size() && items_[i] == t ? i : items_.size();
}

void SiblingList::Compact() const {
  if (holes_ == 0) return;
  std::size_t out = 0;
  for (Transform* t : items_)
    if (t) {
      t->siblingIndex_ = out;
      items_[out++] = t;
    }
  items_.resize(out);
  holes_ = 0;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_.Items()[static_cast<std::size_t>(index)];
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return true;
  if (parent && parent->IsChildOf(*this)) {
    Log::Error("SetParent: \"" + gameObject_->name +
               "\" cannot become a child of its own descendant");
    return false;
  }
  const glm::vec3 position = Position();
  const glm::quat rotation = Rotation();
  const glm::vec3 scale = LossyScale();
  const bool wasActive = gameObject_->activeInHierarchy();
  Scene& scene = gameObject_->scene();
  if (parent_)
    parent_->children_.Remove(this);
  else
    scene.RemoveRoot(this);
  parent_ = parent;
  if (parent_) {
    parent_->children_.PushBack(this);
  } else {
    scene.AddRoot(this);
  }
  gameObject_->RefreshActiveInHierarchy();
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(position, 1.0f));
      localRotation_ = glm::normalize(glm::inverse(parent_->Rotation()) * rotation);
      const glm::vec3 ps = parent_->LossyScale();
      for (int i = 0; i < 3; ++i) localScale_[i] = ps[i] != 0.0f ? scale[i] / ps[i] : 0.0f;
    } else {
      localPosition_ = position;
      localRotation_ = rotation;
      localScale_ = scale;
    }
  }
  dirty_ = false;
  MarkChanged();
  if (wasActive != gameObject_->activeInHierarchy()) {
    GameObject& object = *gameObject_;
    if (object.activeInHierarchy()) {
      // Awake may destroy the object, and this transform with it.
      const Ref<GameObject> self(&object);
      scene.world().Awaken(object);
      if (!self || object.destroyed_) return true;
    } else {
      scene.world().OnDeactivated(object);
    }
    if (scene.observer) scene.observer->OnActiveChanged(object);
  }
  return true;
}

int Transform::GetSiblingIndex() const {
  const SiblingList& list = parent_ ? parent_->children_ : gameObject_->scene().roots_;
  return static_cast<int>(list.IndexOf(this));
}

void Transform::SetSiblingIndex(int index) {
  SiblingList& list = parent_ ? parent_->children_ : gameObject_->scene().roots_;
  if (!list.Remove(this)) return;
  list.Insert(static_cast<std::size_t>(std::max(index, 0)), this);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string objectName, std::size_t componentRoom)
    : name(std::move(objectName)), scene_(&scene) {
  components_.reserve(componentRoom);
  auto transform = std::make_unique<Transform>();
  transform_ = transform.get();
  transform->gameObject_ = this;
  static const ComponentType* const transformType = ComponentRegistry::Find(typeid(Transform));
  transform->type_ = transformType;
  components_.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

World& GameObject::world() const {
  return scene_->world();
}

void GameObject::RefreshActiveInHierarchy() {
  const Transform* parent = transform_->parent_;
  const bool active = activeSelf_ && (!parent || parent->gameObject_->activeInHierarchy_);
  if (active == activeInHierarchy_) return;  // the subtree below follows from this value
  activeInHierarchy_ = active;
  for (Transform* child : transform_->children_.Items())
    child->gameObject_->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  RefreshActiveInHierarchy();
  if (was == activeInHierarchy()) return;
  Scene& scene = *scene_;
  if (active) {
    // Awake may destroy this object at once; the observer was told then.
    const Ref<GameObject> self(this);
    scene.world().Awaken(*this);
    if (!self || destroyed_) return;
  } else {
    scene.world().OnDeactivated(*this);
  }
  if (scene.observer) scene.observer->OnActiveChanged(*this);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("SetLayer: layer " + std::to_string(layer) + " of \"" + name +
               "\" is outside 0..31");
    return;
  }
  if (layer == layer_) return;
  layer_ = layer;
  if (scene_->observer) scene_->observer->OnLayerChanged(*this);
}

const ComponentType* RegisteredComponentType(const std::type_info& type) {
  return ComponentRegistry::Find(std::type_index(type));
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject_ = this;
  if (!c->type_) c->type_ = ComponentRegistry::Find(typeid(*c));
  components_.push_back(std::move(component));
  if (c->KeptByScene()) scene_->kept_.emplace_back(c);
  if (!activeInHierarchy() || !scene_->live_) return c;
  // Awake may destroy this object at once, and c with it.
  const Ref<Component> added(c);
  world().Awaken(*this);
  return added.Get();
}

std::string_view BaseName(std::string_view name) {
  // " (N)" at the end, N a number from 2 without leading zeros.
  if (name.size() < 5 || name.back() != ')') return name;
  const std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos || open == 0) return name;
  const std::string_view digits = name.substr(open + 2, name.size() - open - 3);
  if (digits.empty() || digits.size() > 9 || digits.front() == '0') return name;
  for (const char ch : digits)
    if (ch < '0' || ch > '9') return name;
  if (digits == "1") return name;
  return name.substr(0, open);
}

std::string GameObject::Path() const {
  std::vector<const GameObject*> chain;
  for (const Transform* t = transform_; t; t = t->Parent()) chain.push_back(&t->gameObject());
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->name;
  }
  return path;
}

}  // namespace pieces
