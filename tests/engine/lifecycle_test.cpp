// Lifecycle and frame order (docs/architecture.md section 2, "Lifecycle" and "One frame").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "scene_source.h"
#include "test_support.h"

namespace pieces::test {
namespace {

using Log = std::vector<std::string>;

// AddComponent calls Awake before it returns when the object is active, so the log can be compared
// without a single Step. A second component on the same object wakes the same way, and the first
// one is not woken again.
TEST(Lifecycle, AddComponentOnActiveObjectRunsAwakeAtOnce) {
  Log log;  // before the world: OnDestroy steps write to it as the world goes
  World world;
  GameObject* o = world.scene().CreateGameObject("A");
  o->AddComponent<Recorder>(&log, "A");
  EXPECT_EQ(log, (Log{"A.Awake"}));
  // No Start until a frame runs.
  o->AddComponent<Recorder>(&log, "B");
  EXPECT_EQ(log, (Log{"A.Awake", "B.Awake"}));
}

TEST(Lifecycle, InactiveObjectWakesWhenActivated) {
  Log log;  // before the world: OnDestroy steps write to it as the world goes
  World world;
  GameObject* o = world.scene().CreateGameObject("A");
  // The object has to be inactive before the component is added; on an active one, Awake would
  // already have run inside AddComponent.
  o->SetActive(false);
  o->AddComponent<Recorder>(&log, "A");
  world.Step(kFrame120);
  EXPECT_TRUE(log.empty());
  o->SetActive(true);
  EXPECT_EQ(log, (Log{"A.Awake"}));
  world.Step(kFrame120);
  // Awake came from SetActive itself, outside any frame. Start waited for the next Step and then
  // shared that frame with the first Update.
  EXPECT_EQ(log, (Log{"A.Awake", "A.Start", "A.Update", "A.LateUpdate"}));
}

TEST(Lifecycle, StartRunsBeforeFirstUpdateInCreationOrder) {
  Log log;  // before the world: OnDestroy steps write to it as the world goes
  World world;
  world.scene().CreateGameObject("A")->AddComponent<Recorder>(&log, "A", true);
  world.scene().CreateGameObject("B")->AddComponent<Recorder>(&log, "B", true);
  world.Step(kFrame120);
  world.Step(kFrame120);
  // Each step runs over both objects before the next step begins, so B.Start comes before
  // A.Update. Awake carries frame 0 because no Step had run yet, and Start is absent from frame 2
  // because it runs once.
  EXPECT_EQ(log, (Log{"A.Awake@0", "B.Awake@0", "A.Start@1", "B.Start@1", "A.Update@1",
                      "B.Update@1", "A.LateUpdate@1", "B.LateUpdate@1", "A.Update@2",
                      "B.Update@2", "A.LateUpdate@2", "B.LateUpdate@2"}));
}

TEST(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  Log log;  // before the world: OnDestroy steps write to it as the world goes
  World world;
  GameObject* o = world.scene().CreateGameObject("A");
  auto* hook = o->AddComponent<Hook>();
  hook->onUpdate = [&](Hook& h) {
    // The frame check limits this to one Recorder. Without it, frame 2 would add another and log a
    // second N.Awake.
    if (h.world().frameCount() == 1) h.gameObject().AddComponent<Recorder>(&log, "N", true);
  };
  world.Step(kFrame120);
  world.Step(kFrame120);
  EXPECT_EQ(log, (Log{"N.Awake@1", "N.Start@2", "N.Update@2", "N.LateUpdate@2"}));
}

// The part before co_await runs inside the routines().Start call, so it is logged between Start@1
// and Update@1. The rest resumes in the routine step of the following frame. Both pointers are
// used after that wait, so what they point to must outlive the routine.
Routine LogAfterNextFrame(Log* log, World* world) {
  log->push_back("routine-first-step@" + std::to_string(world->frameCount()));
  co_await NextFrame();
  log->push_back("routine@" + std::to_string(world->frameCount()));
}

// Start -> Update -> routines -> tweens -> LateUpdate -> end of frame (destroys, scene load),
// all observed in one frame.
TEST(Lifecycle, FrameOrder) {
  World world;
  FunctionSceneSource source;
  source.builders.push_back([](Scene& s) {
    s.CreateGameObject("fresh");
    return true;
  });
  world.SetSceneSource(&source);
  // Declared after the world, unlike in the other tests: both hooks that log on destroy have run
  // by the end of frame 2, so none is left to write when the world goes.
  Log log;
  world.onSceneLoaded = [&](const Scene& s) {
    log.push_back("sceneLoaded:" + s.name() + "@" + std::to_string(world.frameCount()));
  };

  GameObject* victim = world.scene().CreateGameObject("B");
  auto* victimHook = victim->AddComponent<Hook>();
  victimHook->onDestroy = [&](Hook& h) {
    log.push_back("B.OnDestroy@" + std::to_string(h.world().frameCount()));
  };

  GameObject* a = world.scene().CreateGameObject("A");
  auto* hook = a->AddComponent<Hook>();
  hook->onStart = [&](Hook& h) {
    const std::uint64_t f = h.world().frameCount();
    log.push_back("Start@" + std::to_string(f));
    h.world().routines().Start(h, LogAfterNextFrame(&log, &h.world()));
    // Even with a duration of 0 the completion does not run inside this call, nor in frame 1. It
    // comes in the tween step of frame 2.
    h.world().tweens().Move(h.transform(), glm::vec3(1, 2, 3), 0.0f).OnComplete([&log, &world] {
      log.push_back("tween@" + std::to_string(world.frameCount()));
    });
  };
  hook->onUpdate = [&](Hook& h) {
    log.push_back("Update@" + std::to_string(h.world().frameCount()));
  };
  hook->onLateUpdate = [&](Hook& h) {
    const std::uint64_t f = h.world().frameCount();
    log.push_back("LateUpdate@" + std::to_string(f));
    // Frame 2 is the one where the routine and the tween both report, so making the requests here
    // puts the whole order into a single frame.
    if (f == 2) {
      h.world().Destroy(victim);
      h.world().LoadScene(0);
      log.push_back("requested@2");
    }
  };
  hook->onDestroy = [&](Hook& h) {
    log.push_back("A.OnDestroy@" + std::to_string(h.world().frameCount()));
  };

  world.Step(kFrame120);
  world.Step(kFrame120);
  // "requested@2" stands before both OnDestroy entries, which shows that Destroy and LoadScene
  // only queue their work. The load callback comes last, once the old scene's objects are gone,
  // and still counts as frame 2.
  EXPECT_EQ(log, (Log{"Start@1", "routine-first-step@1", "Update@1", "LateUpdate@1", "Update@2",
                      "routine@2", "tween@2", "LateUpdate@2", "requested@2", "B.OnDestroy@2",
                      "A.OnDestroy@2", "sceneLoaded:scene0@2"}));
  EXPECT_EQ(world.scene().name(), "scene0");
  EXPECT_NE(world.scene().FindByName("fresh"), nullptr);
  EXPECT_EQ(world.scene().FindByName("A"), nullptr);
}

// For a scene load every object exists before the first Awake runs; Awake runs in
// hierarchy order (depth first, component order).
TEST(Lifecycle, SceneLoadCreatesEverythingBeforeAwakeInHierarchyOrder) {
  Log log;
  World world;
  FunctionSceneSource source;
  std::vector<std::size_t> objectCountAtAwake;
  source.builders.push_back([&](Scene& s) {
    GameObject* root = s.CreateGameObject("Root");
    auto* first = root->AddComponent<Hook>();
    // Setting onAwake after AddComponent works only because a scene under construction holds Awake
    // back until the builder has returned.
    first->onAwake = [&](Hook& h) {
      log.push_back("Root.Awake");
      objectCountAtAwake.push_back(h.gameObject().scene().ObjectCount());
    };
    GameObject* child = s.CreateGameObject("Child", &root->transform());
    child->AddComponent<Recorder>(&log, "Child");
    GameObject* grandchild = s.CreateGameObject("Grandchild", &child->transform());
    grandchild->AddComponent<Recorder>(&log, "Grandchild");
    // Added after the children on purpose. Creation order would give Root, Child, Grandchild,
    // Root2, Second, while hierarchy order puts Root2 directly after Root.
    root->AddComponent<Recorder>(&log, "Root2");
    s.CreateGameObject("Second root")->AddComponent<Recorder>(&log, "Second");
    return true;
  });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  EXPECT_EQ(log, (Log{"Root.Awake", "Root2.Awake", "Child.Awake", "Grandchild.Awake",
                      "Second.Awake"}));
  ASSERT_EQ(objectCountAtAwake.size(), 1u);
  // Root, Child, Grandchild and Second root. Had Root woken as it was made, the count would be 1.
  EXPECT_EQ(objectCountAtAwake[0], 4u);
}

}  // namespace
}  // namespace pieces::test
