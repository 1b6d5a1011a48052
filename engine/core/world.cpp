#include "engine/core/world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/reflect.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {
// Every live world in creation order: the newest is the current one. A world that goes
// leaves the list wherever it is, so the current one is never a destroyed world.
std::vector<World*>& LiveWorlds() {
  static std::vector<World*> worlds;
  return worlds;
}

void RunStep(Component& c, void (Component::*step)(), const char* stepName) {
  // The step may destroy its own object before it throws: the handle tells.
  const Ref<Component> self(&c);
  const ComponentType* type = c.type();
  try {
    (c.*step)();
  } catch (const std::exception& e) {
    const Component* alive = self.Get();
    const std::string where =
        alive ? "on \"" + alive->gameObject().Path() + "\"" : std::string("on a destroyed object");
    Log::Error(std::string(stepName) + " of " + (type ? type->name : std::string("?")) + " " +
               where + " failed: " + e.what());
  }
}

// The lists one copy is made with (World::InstantiateInto), kept from copy to copy: a board
// makes its cells one after another, and each would otherwise grow a table and a list of
// its own, a few allocations per cell. A copy made while another is being made (nothing
// does this now) gets lists of its own.
struct CopyScratch {
  RemapTable table;
  std::vector<Component*> cloned;
  bool busy = false;
};

CopyScratch& SharedCopyScratch() {
  static CopyScratch scratch;
  return scratch;
}
}  // namespace

void LogStepError(const char* what, const char* message) {
  Log::Error(std::string(what) + " failed: " + message);
}

World* World::Current() {
  const auto& worlds = LiveWorlds();
  return worlds.empty() ? nullptr : worlds.back();
}

World::World()
    : scene_(std::make_unique<Scene>(*this, "", 0)),
      assets_(std::make_unique<Scene>(*this, "assets", -1)),
      tweens_(std::make_unique<TweenSystem>()),
      ui_(std::make_unique<UiSystem>(*this)),
      prefs_(std::make_unique<Prefs>()),
      sdk_(std::make_unique<LocalSdk>()),
      audio_(std::make_unique<RecordingAudio>()),
      fx_(std::make_unique<RecordingFx>()),
      haptics_(std::make_unique<RecordingHaptics>()) {
  RegisterEngineComponents();
  physics_ = std::make_unique<Physics>(*this);
  scene_->live_ = true;
  scene_->observer = physics_.get();
  LiveWorlds().push_back(this);
}

World::~World() {
  scene_->DestroyAll();
  scene_.reset();
  stagedScene_.reset();
  assets_.reset();
  auto& worlds = LiveWorlds();
  const auto it = std::find(worlds.rbegin(), worlds.rend(), this);
  if (it != worlds.rend()) worlds.erase(std::next(it).base());
}

void World::SetPrefs(std::unique_ptr<Prefs> prefs) {
  prefs_ = std::move(prefs);
}
void World::SetSdk(std::unique_ptr<PublisherSdk> sdk) {
  sdk_ = std::move(sdk);
}
void World::SetAudio(std::unique_ptr<AudioBackend> audio) {
  audio_ = std::move(audio);
}
void World::SetFx(std::unique_ptr<FxBackend> fx) {
  fx_ = std::move(fx);
}

void World::SetHaptics(std::unique_ptr<HapticsBackend> haptics) {
  haptics_ = std::move(haptics);
}

// ---------------------------------------------------------------- frame

void World::Step(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) {
    Log::Error("Step: the frame duration " + std::to_string(dt) +
               " is not a finite, non-negative number of seconds; 0 is used");
    dt = 0.0;
  }
  ++frame_;
  time_ += dt;
  deltaTime_ = dt;
  frameRunsLevel_ = !paused_;
  if (frameRunsLevel_) levelTime_ += dt;
  tweens_->BeginFrame(frame_);
  routines_.SetClock(levelTime_, frame_);
  input_.BeginFrame();
  Guarded("the publisher SDK", [&] { sdk_->Tick(); });

  if (pendingAsync_ && !pendingAsync_->isDone && frame_ > asyncRequestFrame_) {
    const int index = pendingAsync_->sceneIndex;
    stagedScene_ = index >= 0 && index < SceneCount() ? BuildScene(index) : nullptr;
    pendingAsync_->isDone = true;
    pendingAsync_->progress = stagedScene_ ? 1.0f : 0.9f;
    pendingAsync_.reset();
  }

  // In a paused frame only the components that run while paused get their steps.
  const auto runs = [this](const Component& c) {
    return c.started_ && c.IsActiveAndEnabled() && (frameRunsLevel_ || c.RunsWhilePaused());
  };
  // By index: a Start may wake components, which start in this pass too.
  std::vector<Component*>& starting = steps_[kStartStep].items;
  for (std::size_t i = 0; i < starting.size(); ++i) {
    // A board's first frame starts thousands of components made long before in cache
    // terms: the ones a few places on, and then their objects, are asked for ahead.
    constexpr std::size_t kComponent = 8, kObject = 4;
    if (i + kComponent < starting.size() && starting[i + kComponent])
      __builtin_prefetch(starting[i + kComponent]);
    if (i + kObject < starting.size() && starting[i + kObject])
      if (const GameObject* o = starting[i + kObject]->gameObject_)
        __builtin_prefetch(&o->activeInHierarchy_);
    Component* c = starting[i];
    if (c && !c->started_ && c->IsActiveAndEnabled() && (frameRunsLevel_ || c->RunsWhilePaused())) {
      c->started_ = true;
      RemoveFromStep(kStartStep, *c);
      RunStep(*c, &Component::Start, "Start");
    }
  }
  CloseHoles(kStartStep);
  Guarded("UI pointer events", [&] { ui_->ProcessPointer(); });
  // One woken during this step waits for the next frame: it has not started.
  const std::vector<Component*>& updating = steps_[kUpdateStep].items;
  const std::size_t count = updating.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = updating[i];
    if (c && runs(*c)) RunStep(*c, &Component::Update, "Update");
  }
  if (frameRunsLevel_) {
    routines_.Resume(levelTime_, frame_);
    tweens_->Advance(dt, frame_);
  }
  const std::vector<Component*>& lateUpdating = steps_[kLateUpdateStep].items;
  for (std::size_t i = 0; i < lateUpdating.size(); ++i) {
    Component* c = lateUpdating[i];
    if (c && runs(*c)) RunStep(*c, &Component::LateUpdate, "LateUpdate");
  }
  EndOfFrame();
}

void World::EndOfFrame() {
  // Destroys may request more destroys (OnDestroy of a component), so drain the lists.
  while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
    auto objects = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (const Ref<GameObject>& ref : objects)
      if (GameObject* o = ref.Get()) DestroyImmediate(o);
    auto components = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (const Ref<Component>& ref : components) {
      Component* c = ref.Get();
      if (!c || c->destroying_) continue;
      c->destroying_ = true;
      if (c->awoken_) RunStep(*c, &Component::OnDestroy, "OnDestroy");
      // OnDestroy may have destroyed the component's object, and the component with it.
      if (!ref) continue;
      GameObject& owner = c->gameObject();
      OnComponentDestroyed(*c);
      auto& list = owner.components_;
      for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
          list.erase(it);
          break;
        }
    }
  }
  if (pendingLoad_ >= 0) {
    const int index = pendingLoad_;
    pendingLoad_ = -1;
    stagedScene_.reset();
    if (auto scene = BuildScene(index)) ActivateScene(std::move(scene));
  } else if (stagedScene_) {
    ActivateScene(std::move(stagedScene_));
  }
  for (const StepKind kind : {kStartStep, kUpdateStep, kLateUpdateStep}) CloseHoles(kind);
}

void World::AddToStep(StepKind kind, Component& c) {
  StepList& list = steps_[kind];
  c.stepSlots_[kind] = static_cast<std::uint32_t>(list.items.size());
  list.items.push_back(&c);
}

void World::RemoveFromStep(StepKind kind, Component& c) {
  StepList& list = steps_[kind];
  const std::size_t slot = c.stepSlots_[kind];
  if (slot < list.items.size() && list.items[slot] == &c) {
    list.items[slot] = nullptr;
    list.holes = true;
  }
  c.stepSlots_[kind] = Component::kNoStepSlot;
}

void World::CloseHoles(StepKind kind) {
  StepList& list = steps_[kind];
  if (!list.holes) return;
  std::size_t out = 0;
  for (Component* c : list.items)
    if (c) {
      c->stepSlots_[kind] = static_cast<std::uint32_t>(out);
      list.items[out++] = c;
    }
  list.items.resize(out);
  list.holes = false;
}

// ---------------------------------------------------------------- scenes

int World::SceneCount() const {
  return source_ ? source_->SceneCount() : 0;
}

std::string World::SceneName(int index) const {
  if (!source_ || index < 0 || index >= source_->SceneCount()) return {};
  return source_->SceneName(index);
}

void World::LoadScene(int index) {
  if (index < 0 || index >= SceneCount()) {
    Log::Error("LoadScene: scene index " + std::to_string(index) + " is not in the build list (" +
               std::to_string(SceneCount()) + " scenes)");
    return;
  }
  pendingLoad_ = index;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(int index) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneIndex = index;
  if (index < 0 || index >= SceneCount())
    Log::Error("LoadSceneAsync: scene index " + std::to_string(index) +
               " is not in the build list (" + std::to_string(SceneCount()) + " scenes)");
  pendingAsync_ = op;
  asyncRequestFrame_ = frame_;
  return op;
}

bool World::LoadSceneNow(int index) {
  if (index < 0 || index >= SceneCount()) {
    Log::Error("LoadScene: scene index " + std::to_string(index) + " is not in the build list");
    return false;
  }
  auto scene = BuildScene(index);
  if (!scene) return false;
  // A load the replaced scene asked for at the end of the frame is moot now: left pending,
  // it would replace the scene just opened at the end of its first frame.
  pendingLoad_ = -1;
  ActivateScene(std::move(scene));
  return true;
}

std::unique_ptr<Scene> World::BuildScene(int index) {
  auto scene = std::make_unique<Scene>(*this, source_->SceneName(index), index);
  bool ok = false;
  Guarded("building a scene", [&] { ok = source_->Build(index, *scene); });
  if (!ok) {
    Log::Error("Scene " + std::to_string(index) + " (\"" + source_->SceneName(index) +
               "\") could not be built; the current scene stays");
    return nullptr;
  }
  return scene;
}

void World::ActivateScene(std::unique_ptr<Scene> scene) {
  scene_->DestroyAll();  // every object of the old scene is destroyed first
  scene_.reset();
  tweens_->KillAll();  // and what animated it: sequences have no target that would end them
  // The handle slots the old scene gave back, put in order: what the new scene makes in its
  // first frames (a board of cells) then takes slots side by side, however play freed them.
  HandleTable::SortFree();
  scene_ = std::move(scene);
  scene_->observer = physics_.get();
  scene_->live_ = true;
  paused_ = false;  // a new level starts running, whatever paused the one before
  // Held by handle: a creation step may destroy a root that has not woken yet.
  std::vector<Ref<GameObject>> roots;
  roots.reserve(scene_->Roots().size());
  for (Transform* root : scene_->Roots()) roots.emplace_back(&root->gameObject());
  for (const Ref<GameObject>& root : roots)
    if (GameObject* o = root.Get()) Awaken(*o);
  programStart_ = false;
  if (onSceneLoaded) onSceneLoaded(*scene_);
}

// ---------------------------------------------------------------- objects

void World::Awaken(GameObject& root) {
  AwakenTree(root);
}

bool World::AwakenTree(GameObject& root) {
  // Objects of a scene being built, and templates, wake only once their scene is active.
  if (!root.scene().live_ || !root.activeInHierarchy() || root.destroyed_) return !root.destroyed_;
  // A creation step may add components and children, deactivate the object, or destroy it
  // (or an ancestor) at once: walk by index and look at the object again after each step.
  const Ref<GameObject> self(&root);
  auto alive = [&] { return self.Get() && !root.destroyed_; };
  for (std::size_t i = 0; i < root.components_.size(); ++i) {
    Component* c = root.components_[i].get();
    if (c->awoken_ || c->destroyed_) continue;
    RegisterAwake(*c);
    if (!alive()) return false;
    if (!root.activeInHierarchy()) return true;
  }
  for (std::size_t i = 0; i < root.transform().Children().size(); ++i) {
    AwakenTree(root.transform().Children()[i]->gameObject());
    if (!alive()) return false;
  }
  return true;
}

void World::RegisterAwake(Component& c) {
  c.awoken_ = true;
  if (c.HasFrameSteps()) {
    c.counted_ = true;
    ++liveComponents_;
    // A type the registry does not know (one made in a test) gets every step.
    const FrameSteps steps = c.type() ? c.type()->steps : FrameSteps{};
    // The Start pass is what marks a component started, which its Update and LateUpdate
    // wait for: every component with a step passes through it.
    if (steps.Any()) AddToStep(kStartStep, c);
    if (steps.update) AddToStep(kUpdateStep, c);
    if (steps.lateUpdate) AddToStep(kLateUpdateStep, c);
  }
  RunStep(c, &Component::Awake, "Awake");
}

void World::OnComponentDestroyed(Component& c) {
  c.destroyed_ = true;
  routines_.StopAll(c);
  if (c.counted_) {
    c.counted_ = false;
    --liveComponents_;
  }
  for (const StepKind kind : {kStartStep, kUpdateStep, kLateUpdateStep})
    if (c.stepSlots_[kind] != Component::kNoStepSlot) RemoveFromStep(kind, c);
}

void World::OnDeactivated(GameObject& root) {
  routines_.EndRoutinesIn(root);
}

std::size_t World::LiveComponentCount() const {
  return liveComponents_;
}

GameObject* World::CloneTree(const GameObject& original, Scene& scene, Transform* parent,
                             RemapTable& table, std::vector<Component*>& cloned,
                             const Transform* copyRoot) {
  // Room for every component and child at once: a board copies its cells by the thousand.
  GameObject* copy = scene.CreateGameObject(original.name, parent,
                                            std::max<std::size_t>(1, original.components_.size()));
  if (!copyRoot) copyRoot = &copy->transform();
  // A fresh object, in no spatial structure yet and with no children or components: its
  // fields are set as they are, with none of the notifications the setters send.
  copy->tag = original.tag;
  copy->layer_ = original.layer_;
  copy->activeSelf_ = original.instanceActive.value_or(original.activeSelf());
  copy->RefreshActiveInHierarchy();
  Transform& t = copy->transform();
  const Transform& from = original.transform();
  t.localPosition_ = from.localPosition_;
  t.localRotation_ = glm::normalize(from.localRotation_);
  t.localScale_ = from.localScale_;
  t.dirty_ = true;
  table.Add(original.handle(), copy);
  table.Add(from.handle(), &t);
  t.children_.Reserve(from.children_.Size());
  for (const auto& c : original.Components()) {
    if (c.get() == &from) continue;
    const ComponentType* type = c->type();
    if (!type) {
      Log::Error("Instantiate: a component of \"" + original.Path() +
                 "\" is of an unregistered type and is not copied");
      continue;
    }
    std::unique_ptr<Component> clone = type->Clone(*c);
    Component* raw = copy->AddComponent(std::move(clone));
    table.Add(c->handle(), raw);
    cloned.push_back(raw);
  }
  // A copy made inside its own original (under one of its descendants) is not copied again:
  // the tree is copied as it was.
  for (Transform* child : from.Children())
    if (child != copyRoot) CloneTree(child->gameObject(), scene, &t, table, cloned, copyRoot);
  return copy;
}

GameObject* World::Instantiate(const GameObject& original, Transform* parent) {
  return InstantiateInto(original, *scene_, parent);
}

GameObject* World::InstantiateInto(const GameObject& original, Scene& scene, Transform* parent) {
  CopyScratch own;
  CopyScratch& shared = SharedCopyScratch();
  CopyScratch& scratch = shared.busy ? own : shared;
  scratch.busy = true;
  scratch.table.Clear();
  scratch.cloned.clear();
  RemapTable& table = scratch.table;
  const bool live = scene.live_;
  scene.live_ = false;  // creation steps wait until the whole copy exists
  GameObject* copy = CloneTree(original, scene, parent, table, scratch.cloned);
  scene.live_ = live;
  // Only copies made during play: a scene being built (and the templates) keep the names
  // its data gives.
  if (live) {
    Transform& t = copy->transform();
    (t.Parent() ? t.Parent()->children_ : scene.roots_).NameApart(t, frame_);
  }
  for (Component* c : scratch.cloned)
    for (const FieldInfo& f : c->type()->fields) f.type->Remap(f.Address(c), table);
  scratch.busy = false;  // the creation steps below may make copies of their own
  // A creation step may destroy the copy: the caller then gets nullptr.
  if (live && !AwakenTree(*copy)) return nullptr;
  if (scene.observer && copy->activeInHierarchy()) scene.observer->OnActiveChanged(*copy);
  return copy;
}

void World::Destroy(GameObject* object) {
  if (!object || object->destroyed_ || object->destroyScheduled_) return;
  object->destroyScheduled_ = true;  // IsDestroyed() is true from now on, as documented
  pendingDestroy_.push_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  if (dynamic_cast<Transform*>(component)) {
    Log::Error("Destroy: a transform cannot be removed from its object; destroy the object");
    return;
  }
  pendingComponentDestroy_.push_back(component);
}

void World::DestroyImmediate(GameObject* object) {
  if (!object || object->destroyed_) return;
  DestroyTree(*object);
}

void World::DestroyTree(GameObject& object) {
  object.destroyed_ = true;
  // Children last to first. An OnDestroy may destroy a sibling at once or give the dying
  // parent a new child, so take the last child still there each time: a destroyed child
  // leaves the list, a new one goes with its parent.
  Transform& t = object.transform();
  while (!t.children_.Empty()) {
    Transform* child = t.children_.Back();
    if (child->gameObject_->destroyed_) {
      // A child whose own teardown called this one, further up the stack: it finishes
      // there, without a parent, once this object is gone.
      t.children_.Remove(child);
      child->parent_ = nullptr;
      child->gameObject_->RefreshActiveInHierarchy();
      continue;
    }
    DestroyTree(*child->gameObject_);
  }
  // A scene's objects are listed as they were made, a tree parent first, and a tree goes
  // children last to first and each object after its children: the objects made just
  // before this one are most often the next to go. A large scene's old objects are cold by
  // the time it is replaced, and a pointer walk through them waits on memory at every step,
  // so theirs is asked for a few objects ahead, in stages: the object, then what it points
  // at. Each stage asks for the lines that teardown reads, not only the first of each block
  // (an object's links and flags, and a transform's children, lie past its first line).
  // Only a hint: a wrong guess costs a little bandwidth and changes nothing.
  constexpr std::size_t kObject = 12, kParts = 6, kComponents = 3;
  const auto& objects = object.scene_->objects_;
  const std::size_t slot = object.sceneSlot_;
  if (slot < objects.size() && objects[slot].get() == &object) {
    if (slot >= kObject) {
      const GameObject* o = objects[slot - kObject].get();
      __builtin_prefetch(o);
      __builtin_prefetch(&o->transform_);
      __builtin_prefetch(&o->destroyed_);
    }
    if (slot >= kParts) {
      const GameObject& o = *objects[slot - kParts];
      __builtin_prefetch(o.transform_);
      __builtin_prefetch(&o.transform_->children_);
      __builtin_prefetch(o.components_.data());
    }
    if (slot >= kComponents) {
      const GameObject& o = *objects[slot - kComponents];
      for (const auto& c : o.components_) __builtin_prefetch(c.get());
    }
  }
  // By index: an OnDestroy may add components to the dying object (they never wake).
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.awoken_ && !c.destroyed_ && !c.destroying_) {
      c.destroying_ = true;
      RunStep(c, &Component::OnDestroy, "OnDestroy");
    }
    OnComponentDestroyed(c);
  }
  Scene& scene = object.scene();
  if (scene.observer) scene.observer->OnDestroyed(object);
  if (Transform* parent = t.parent_)
    parent->children_.Remove(&t);
  else
    scene.RemoveRoot(&t);
  scene.Release(&object);
}

}  // namespace pieces
