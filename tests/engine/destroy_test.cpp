// Objects destroyed from inside a lifecycle step (docs/architecture.md section 2, "Objects" and
// "Lifecycle"): a step may destroy its own object, a sibling or a parent at once, and the
// engine carries on with what is left. Run these under the sanitizers: a fault here is a
// use of freed memory, which a plain build may not show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "scene_source.h"
#include "test_support.h"

namespace pieces::test {
namespace {

using Log = std::vector<std::string>;

// Logs "NAME.OnDestroy" and runs then, if given.
Hook* AddDestroyLog(GameObject& o, Log& log, std::function<void()> then = {}) {
  auto* hook = o.AddComponent<Hook>();
  hook->onDestroy = [&log, name = o.name, then = std::move(then)](Hook&) {
    log.push_back(name + ".OnDestroy");
    if (then) then();
  };
  return hook;
}

// A parent with children A, B, C; C's OnDestroy destroys its sibling A at once (and B's the
// parent, already going). Destroying the tree goes through children last to first, so A is
// destroyed from inside the walk over the parent's children. Every way a tree is torn down
// takes that walk: DestroyImmediate, Destroy at the end of the frame, and replacing the scene.
TEST(DestroyInsideSteps, SiblingDestroyedFromOnDestroyWhileTheTreeGoes) {
  enum class How { Immediate, EndOfFrame, SceneReplaced };
  for (const How how : {How::Immediate, How::EndOfFrame, How::SceneReplaced}) {
    SCOPED_TRACE(static_cast<int>(how));
    Log log;
    World world;
    FunctionSceneSource source;
    source.builders.push_back([](Scene&) { return true; });
    world.SetSceneSource(&source);
    GameObject* parent = world.scene().CreateGameObject("P");
    GameObject* a = world.scene().CreateGameObject("A", &parent->transform());
    GameObject* b = world.scene().CreateGameObject("B", &parent->transform());
    GameObject* c = world.scene().CreateGameObject("C", &parent->transform());
    GameObject* grandchild = world.scene().CreateGameObject("A1", &a->transform());
    AddDestroyLog(*parent, log);
    AddDestroyLog(*a, log);
    AddDestroyLog(*grandchild, log);
    AddDestroyLog(*b, log, [&world, parent] { world.DestroyImmediate(parent); });
    AddDestroyLog(*c, log, [&world, a] { world.DestroyImmediate(a); });
    const Ref<GameObject> parentRef(parent), aRef(a);
    switch (how) {
      case How::Immediate:
        world.DestroyImmediate(parent);
        break;
      case How::EndOfFrame:
        world.Destroy(parent);
        world.Step(kFrame120);
        break;
      case How::SceneReplaced:
        ASSERT_TRUE(world.LoadSceneNow(0));
        break;
    }
    EXPECT_EQ(log,
              (Log{"C.OnDestroy", "A1.OnDestroy", "A.OnDestroy", "B.OnDestroy", "P.OnDestroy"}));
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(aRef);
    EXPECT_EQ(world.scene().ObjectCount(), 0u);
  }
}

// A child destroyed on its own whose OnDestroy destroys its parent at once: the parent's
// tree goes, the child's OnDestroy runs once, and the child finishes without a parent.
TEST(DestroyInsideSteps, ParentDestroyedFromAChildsOnDestroy) {
  Log log;
  World world;
  GameObject* parent = world.scene().CreateGameObject("P");
  GameObject* sibling = world.scene().CreateGameObject("S", &parent->transform());
  GameObject* child = world.scene().CreateGameObject("C", &parent->transform());
  AddDestroyLog(*parent, log);
  AddDestroyLog(*sibling, log);
  AddDestroyLog(*child, log, [&world, parent] { world.DestroyImmediate(parent); });
  AddDestroyLog(*child, log);
  world.DestroyImmediate(child);
  EXPECT_EQ(log, (Log{"C.OnDestroy", "S.OnDestroy", "P.OnDestroy", "C.OnDestroy"}));
  EXPECT_EQ(world.scene().ObjectCount(), 0u);
  EXPECT_TRUE(world.scene().Roots().empty());
}

// What OnDestroy adds to a tree that is going goes with it: a component on the dying object,
// a new child of the dying parent. Nothing is left pointing at the freed parent.
TEST(DestroyInsideSteps, WhatOnDestroyAddsToTheDyingTreeGoesWithIt) {
  Log log;
  World world;
  GameObject* parent = world.scene().CreateGameObject("P");
  GameObject* child = world.scene().CreateGameObject("C", &parent->transform());
  AddDestroyLog(*child, log, [&world, &log, parent] {
    GameObject* late = world.scene().CreateGameObject("Late", &parent->transform());
    AddDestroyLog(*late, log);
  });
  // Enough components added from OnDestroy that the object's list must grow.
  AddDestroyLog(*parent, log, [parent, &log] {
    for (int i = 0; i < 16; ++i) parent->AddComponent<Recorder>(&log, "Added");
  });
  world.DestroyImmediate(parent);
  EXPECT_EQ(log, (Log{"C.OnDestroy", "Late.OnDestroy", "P.OnDestroy"}))
      << "components added to a dying object never wake, so they get no OnDestroy";
  EXPECT_EQ(world.scene().ObjectCount(), 0u);
  EXPECT_TRUE(world.scene().Roots().empty());
}

// An object destroyed from its own Awake. AddComponent and Instantiate return nullptr when
// the object they added to or made did not survive its creation steps; activation and scene
// loads go on with what is left.
void DestroyOwnObject(Hook& h) {
  h.world().DestroyImmediate(&h.gameObject());
}

TEST(OwnAwakeDestroysTheObject, AddComponentReturnsNull) {
  World world;
  GameObject* o = world.scene().CreateGameObject("O");
  auto hook = std::make_unique<Hook>();
  hook->onAwake = DestroyOwnObject;
  EXPECT_EQ(o->AddComponent(std::move(hook)), nullptr);
  EXPECT_EQ(world.scene().ObjectCount(), 0u);
  world.Step(kFrame120);
}

// The copy's root destroys itself, or a child destroys the copy's root.
TEST(OwnAwakeDestroysTheObject, InstantiateReturnsNull) {
  RegisterCopiedHook();
  for (const bool fromChild : {false, true}) {
    SCOPED_TRACE(fromChild ? "from the child" : "from the root");
    Log log;
    World world;
    GameObject* original = world.assets().CreateGameObject("T");
    original->SetActive(false);
    original->instanceActive = true;
    GameObject* child = world.assets().CreateGameObject("Child", &original->transform());
    child->AddComponent<CopiedHook>()->onDestroy = [&log](Hook&) {
      log.push_back("Child.OnDestroy");
    };
    (fromChild ? child : original)->AddComponent<CopiedHook>()->onAwake = [](Hook& h) {
      GameObject* root = &h.gameObject();
      while (root->transform().Parent()) root = &root->transform().Parent()->gameObject();
      h.world().DestroyImmediate(root);
    };
    EXPECT_EQ(world.Instantiate(*original), nullptr);
    EXPECT_EQ(world.scene().ObjectCount(), 0u);
    // A child that woke before the copy went gets its OnDestroy.
    EXPECT_EQ(log, fromChild ? Log{"Child.OnDestroy"} : Log{});
    world.Step(kFrame120);
  }
}

// SetActive(true) on the parent, and SetParent out from under an inactive parent.
TEST(OwnAwakeDestroysTheObject, ActivationGoesOn) {
  for (const bool byParent : {false, true}) {
    SCOPED_TRACE(byParent ? "SetParent" : "SetActive");
    World world;
    GameObject* holder = world.scene().CreateGameObject("Holder");
    holder->SetActive(false);
    GameObject* o = world.scene().CreateGameObject("O", &holder->transform());
    o->AddComponent<Hook>()->onAwake = DestroyOwnObject;
    const Ref<GameObject> ref(o);
    if (byParent) {
      EXPECT_TRUE(o->transform().SetParent(nullptr));
    } else {
      holder->SetActive(true);
    }
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.scene().ObjectCount(), 1u);
    world.Step(kFrame120);
  }
}

// The first root destroys the second root, which has not woken, and then itself; the third
// root still wakes.
TEST(OwnAwakeDestroysTheObject, SceneLoadWakesTheRest) {
  Log log;  // before the world: steps write to it as the world goes
  World world;
  FunctionSceneSource source;
  source.builders.push_back([&log](Scene& s) {
    GameObject* first = s.CreateGameObject("First");
    GameObject* second = s.CreateGameObject("Second");
    s.CreateGameObject("Third")->AddComponent<Recorder>(&log, "Third");
    second->AddComponent<Recorder>(&log, "Second");
    first->AddComponent<Hook>()->onAwake = [second](Hook& h) {
      h.world().DestroyImmediate(second);
      DestroyOwnObject(h);
    };
    return true;
  });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  EXPECT_EQ(log, (Log{"Third.Awake"}));
  EXPECT_EQ(world.scene().ObjectCount(), 1u);
  world.Step(kFrame120);
}

// A step that destroys its object and then throws: the error line cannot name the object
// any more, and says it was destroyed.
TEST(DestroyInsideSteps, ErrorAfterDestroyingItsOwnObjectIsLogged) {
  World world;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  GameObject* o = world.scene().CreateGameObject("O");
  auto hook = std::make_unique<Hook>();
  hook->onAwake = [](Hook& h) {
    h.world().DestroyImmediate(&h.gameObject());
    throw std::runtime_error("after the end");
  };
  EXPECT_EQ(o->AddComponent(std::move(hook)), nullptr);
  ASSERT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Awake of"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "destroyed object"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "after the end"));
}

// A component destroyed at the end of the frame whose OnDestroy destroys its own object at
// once: its OnDestroy runs once, the object and its other components go.
TEST(DestroyInsideSteps, ObjectDestroyedFromADestroyedComponentsOnDestroy) {
  Log log;
  World world;
  GameObject* o = world.scene().CreateGameObject("O");
  GameObject* other = world.scene().CreateGameObject("Other");
  auto* first = AddDestroyLog(*o, log, [&world, o] { world.DestroyImmediate(o); });
  AddDestroyLog(*o, log);
  auto* otherHook = AddDestroyLog(*other, log);
  world.Destroy(first);
  world.Destroy(otherHook);  // queued after it: still destroyed in the same frame end
  const Ref<GameObject> ref(o);
  world.Step(kFrame120);
  EXPECT_EQ(log, (Log{"O.OnDestroy", "O.OnDestroy", "Other.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(world.scene().ObjectCount(), 1u);
  EXPECT_EQ(other->GetComponent<Hook>(), nullptr);
  world.Step(kFrame120);
}

}  // namespace
}  // namespace pieces::test
