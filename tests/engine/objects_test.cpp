// Objects, handles, scenes, Instantiate and the hierarchy (docs/architecture.md section 2,
// "Objects").
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "scene_source.h"
#include "test_support.h"

namespace pieces::test {
namespace {

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A registered component with references, for Instantiate.
class Linker final : public Component {
 public:
  Ref<GameObject> object;
  Ref<Transform> transformRef;
  int number = 0;
  std::vector<Ref<GameObject>> list;
  static void Reflect(TypeBuilder<Linker>& t) {
    t.Field("object", &Linker::object)
        .Field("transformRef", &Linker::transformRef)
        .Field("number", &Linker::number)
        .Field("list", &Linker::list);
  }
};

class Marker : public Component {
 public:
  explicit Marker(int id = 0) : id(id) {}
  int id;
  static void Reflect(TypeBuilder<Marker>&) {}
};

class OtherMarker final : public Marker {
 public:
  using Marker::Marker;
};

void RegisterTestTypes() {
  ComponentRegistry::Register<Linker>("Test.Linker");
  ComponentRegistry::RegisterWith<Marker, Marker>("Test.Marker");
}

TEST(Handles, RefToDestroyedObjectTestsAsNone) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  auto* hook = o->AddComponent<Hook>();
  Ref<GameObject> objectRef(o);
  Ref<Hook> componentRef(hook);
  Ref<Transform> transformRef(&o->transform());
  EXPECT_TRUE(objectRef);
  world.Destroy(o);
  EXPECT_TRUE(objectRef) << "Destroy takes effect at the end of the frame";
  EXPECT_TRUE(o->IsDestroyed());
  world.Step(kFrame120);
  EXPECT_FALSE(objectRef);
  EXPECT_FALSE(componentRef);
  EXPECT_FALSE(transformRef);
  EXPECT_EQ(objectRef.Get(), nullptr);
  EXPECT_THROW((void)objectRef->name, DeadHandleError);
  // A new object in the reused slot is not reached by the old handle.
  for (int i = 0; i < 10; ++i) world.scene().CreateGameObject("new");
  EXPECT_FALSE(objectRef);
  EXPECT_FALSE(Ref<GameObject>());
}

TEST(Handles, DestroyImmediateAndDestroyedComponent) {
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  GameObject* child = world.scene().CreateGameObject("child", &o->transform());
  Ref<GameObject> childRef(child);
  auto* hook = o->AddComponent<Hook>();
  Ref<Hook> hookRef(hook);
  world.Destroy(hook);
  world.Step(kFrame120);
  EXPECT_FALSE(hookRef);
  EXPECT_EQ(o->GetComponent<Hook>(), nullptr);
  world.DestroyImmediate(o);
  EXPECT_FALSE(childRef) << "destroying an object destroys its subtree";
}

// Replacing the scene destroys every object in it: static handles into it test as none.
TEST(Scenes, LoadSceneTurnsStaticHandlesIntoTheOldSceneToNone) {
  static Ref<GameObject> s_instance;
  static Ref<Hook> s_component;
  World world;
  FunctionSceneSource source;
  for (int i = 0; i < 2; ++i)
    source.builders.push_back([](Scene& s) {
      GameObject* manager = s.CreateGameObject("Manager");
      auto* hook = manager->AddComponent<Hook>();
      hook->onAwake = [](Hook& h) {
        s_instance = &h.gameObject();
        s_component = &h;
      };
      s.CreateGameObject("Child", &manager->transform());
      return true;
    });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  ASSERT_TRUE(s_instance);
  Ref<GameObject> oldInstance = s_instance;
  Ref<GameObject> oldChild(world.scene().FindPath("Manager/Child"));
  ASSERT_TRUE(oldChild);
  world.Step(kFrame120);
  world.LoadScene(1);
  EXPECT_TRUE(oldInstance) << "LoadScene takes effect at the end of the frame";
  world.Step(kFrame120);
  EXPECT_EQ(world.ActiveSceneIndex(), 1);
  EXPECT_FALSE(oldInstance);
  EXPECT_FALSE(oldChild);
  EXPECT_TRUE(s_instance) << "the new scene's Awake set it again";
  EXPECT_NE(s_instance.id(), oldInstance.id());
  // A scene whose objects never set the static: it stays none.
  source.builders[0] = [](Scene& s) {
    s.CreateGameObject("Other");
    return true;
  };
  Ref<Hook> component = s_component;
  world.LoadScene(0);
  world.Step(kFrame120);
  EXPECT_FALSE(s_instance);
  EXPECT_FALSE(component);
  s_instance = nullptr;
  s_component = nullptr;
}

// A sequence has no target to die with its scene: replacing the scene ends it, so its
// callbacks never run in a scene they were not made for. Tweens the new scene starts
// while it wakes are kept.
TEST(Scenes, ReplacingTheSceneEndsItsSequences) {
  World world;
  FunctionSceneSource source;
  int oldCallbacks = 0;
  source.builders.push_back([](Scene& s) {
    s.CreateGameObject("Old");
    return true;
  });
  source.builders.push_back([](Scene& s) {
    auto* hook = s.CreateGameObject("New")->AddComponent<Hook>();
    hook->onAwake = [](Hook& h) { h.world().tweens().NewSequence().AppendInterval(0.5f); };
    return true;
  });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  world.tweens().NewSequence().AppendInterval(0.2f).AppendCallback([&] { ++oldCallbacks; });
  world.Step(kFrame120);
  world.LoadScene(1);
  world.Step(kFrame120);
  EXPECT_EQ(world.tweens().ActiveCount(), 1u) << "only the new scene's sequence runs";
  for (int i = 0; i < 60; ++i) world.Step(kFrame120);
  EXPECT_EQ(oldCallbacks, 0);
}

TEST(Scenes, FailedBuildKeepsTheCurrentScene) {
  World world;
  FunctionSceneSource source;
  source.builders.push_back([](Scene& s) {
    s.CreateGameObject("half built");
    return false;
  });
  world.SetSceneSource(&source);
  GameObject* o = world.scene().CreateGameObject("keep");
  Ref<GameObject> ref(o);
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  world.LoadScene(0);
  world.Step(kFrame120);
  EXPECT_TRUE(ref);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "could not be built"));
}

// World::Current is the newest world still alive, whatever order worlds are destroyed in:
// never one that is gone.
TEST(Worlds, CurrentIsTheNewestLiveWorld) {
  World* const before = World::Current();
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    std::vector<std::unique_ptr<World>> worlds;
    for (int i = 0; i < 3; ++i) {
      worlds.push_back(std::make_unique<World>());
      EXPECT_EQ(World::Current(), worlds.back().get());
    }
    for (const int gone : order) {
      worlds[static_cast<std::size_t>(gone)].reset();
      World* newest = before;
      for (const auto& w : worlds)
        if (w) newest = w.get();
      EXPECT_EQ(World::Current(), newest);
    }
  }
}

// A deep copy: references inside the tree point into the copy, references outside it stay.
TEST(Instantiate, DeepCopyRemapsReferencesInsideTheTree) {
  RegisterTestTypes();
  World world;
  GameObject* outside = world.scene().CreateGameObject("Outside");
  GameObject* root = world.scene().CreateGameObject("Root");
  root->tag = "Piece";
  root->SetLayer(5);
  root->transform().SetPosition({1, 2, 3});
  GameObject* a = world.scene().CreateGameObject("A", &root->transform());
  GameObject* b = world.scene().CreateGameObject("B", &a->transform());
  b->transform().SetLocalPosition({0, 1, 0});
  GameObject* inactive = world.scene().CreateGameObject("Inactive", &root->transform());
  inactive->SetActive(false);

  auto* rootLinker = root->AddComponent<Linker>();
  rootLinker->object = b;
  rootLinker->transformRef = &a->transform();
  rootLinker->number = 42;
  rootLinker->list = {Ref<GameObject>(outside), Ref<GameObject>(root), Ref<GameObject>(inactive)};
  auto* bLinker = b->AddComponent<Linker>();
  bLinker->object = outside;
  bLinker->transformRef = &outside->transform();

  GameObject* copy = world.Instantiate(*root);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, root);
  EXPECT_EQ(copy->name, "Root (2)") << "a root beside the original";
  EXPECT_EQ(copy->tag, "Piece");
  EXPECT_EQ(copy->layer(), 5);
  ExpectVecNear(copy->transform().Position(), {1, 2, 3});
  GameObject* copyA = world.scene().FindPath("Root/A");  // the first match is the original
  ASSERT_EQ(copy->transform().ChildCount(), 2);
  copyA = &copy->transform().GetChild(0)->gameObject();
  ASSERT_EQ(copyA->transform().ChildCount(), 1);
  GameObject* copyB = &copyA->transform().GetChild(0)->gameObject();
  GameObject* copyInactive = &copy->transform().GetChild(1)->gameObject();
  EXPECT_NE(copyA, a);
  EXPECT_FALSE(copyInactive->activeSelf());
  ExpectVecNear(copyB->transform().Position(), {1, 3, 3});

  auto* copyLinker = copy->GetComponent<Linker>();
  ASSERT_NE(copyLinker, nullptr);
  ASSERT_NE(copyLinker, rootLinker);
  EXPECT_EQ(copyLinker->number, 42);
  EXPECT_EQ(copyLinker->object.Get(), copyB);
  EXPECT_EQ(copyLinker->transformRef.Get(), &copyA->transform());
  ASSERT_EQ(copyLinker->list.size(), 3u);
  EXPECT_EQ(copyLinker->list[0].Get(), outside);
  EXPECT_EQ(copyLinker->list[1].Get(), copy);
  EXPECT_EQ(copyLinker->list[2].Get(), copyInactive);
  auto* copyBLinker = copyB->GetComponent<Linker>();
  ASSERT_NE(copyBLinker, nullptr);
  EXPECT_EQ(copyBLinker->object.Get(), outside);
  EXPECT_EQ(copyBLinker->transformRef.Get(), &outside->transform());
  // The original is untouched.
  EXPECT_EQ(rootLinker->object.Get(), b);
  EXPECT_EQ(rootLinker->transformRef.Get(), &a->transform());
  // The copy is awake (its object is active).
  EXPECT_TRUE(copyLinker->awoken());
  EXPECT_FALSE(copyInactive->GetComponent<Transform>()->awoken());
}

TEST(Instantiate, UnderAParentAndFromTheAssetsScene) {
  RegisterTestTypes();
  World world;
  GameObject* prefab = world.assets().CreateGameObject("Prefab");
  prefab->AddComponent<Marker>(7);
  GameObject* parent = world.scene().CreateGameObject("Parent");
  parent->transform().SetPosition({10, 0, 0});
  GameObject* copy = world.Instantiate(*prefab, &parent->transform());
  EXPECT_EQ(&copy->scene(), &world.scene());
  EXPECT_EQ(copy->transform().Parent(), &parent->transform());
  ExpectVecNear(copy->transform().Position(), {10, 0, 0});
  ASSERT_NE(copy->GetComponent<Marker>(), nullptr);
  EXPECT_EQ(copy->GetComponent<Marker>()->id, 7);
  EXPECT_FALSE(prefab->GetComponent<Marker>()->awoken()) << "templates never wake";
}

// Copies made during play get a name that no other object at their level has, so a path of
// names (a sim's tap or dump) reaches one object; the smallest free number is used, per
// level. Creation steps already see the final name.
TEST(Instantiate, CopiesMadeDuringPlayGetANameOfTheirOwn) {
  World world;
  GameObject* cell = world.assets().CreateGameObject("Cell");
  std::vector<std::string> namesAtAwake;
  RegisterCopiedHook();
  cell->AddComponent<CopiedHook>()->onAwake = [&](Hook& h) {
    namesAtAwake.push_back(h.gameObject().name);
  };
  GameObject* board = world.scene().CreateGameObject("Board");
  GameObject* other = world.scene().CreateGameObject("Other");
  auto copyUnder = [&](GameObject* parent) {
    return world.Instantiate(*cell, parent ? &parent->transform() : nullptr)->name;
  };
  EXPECT_EQ(copyUnder(board), "Cell");
  EXPECT_EQ(copyUnder(board), "Cell (2)");
  EXPECT_EQ(copyUnder(board), "Cell (3)");
  EXPECT_EQ(copyUnder(other), "Cell") << "each parent's children are a level of their own";
  EXPECT_EQ(copyUnder(nullptr), "Cell");
  EXPECT_EQ(copyUnder(nullptr), "Cell (2)");
  EXPECT_EQ(namesAtAwake,
            (std::vector<std::string>{"Cell", "Cell (2)", "Cell (3)", "Cell", "Cell", "Cell (2)"}));
  // Each path reaches its own object.
  GameObject* second = world.scene().FindPath("Board/Cell (2)");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->transform().GetSiblingIndex(), 1);
  // A freed number is used again; a copy of a copy counts on from the same base; a name
  // the game gave is taken into account.
  world.DestroyImmediate(second);
  EXPECT_EQ(copyUnder(board), "Cell (2)");
  GameObject* third = world.scene().FindPath("Board/Cell (3)");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(world.Instantiate(*third, &board->transform())->name, "Cell (4)");
  world.scene().FindPath("Board/Cell")->name = "Cell (5)";
  EXPECT_EQ(copyUnder(board), "Cell");
  EXPECT_EQ(copyUnder(board), "Cell (6)");
  EXPECT_EQ(BaseName("Cell (6)"), "Cell");
  EXPECT_EQ(BaseName("Cell (1)"), "Cell (1)");
  EXPECT_EQ(BaseName("Cell (02)"), "Cell (02)");
  EXPECT_EQ(BaseName("Cell(2)"), "Cell(2)");
  EXPECT_EQ(BaseName("Cell"), "Cell");
}

// Objects copied while a scene is being built keep the names the scene's data gives them,
// however many share one; so does a plain CreateGameObject during play.
TEST(Instantiate, CopiesInASceneBeingBuiltKeepTheirNames) {
  World world;
  GameObject* cell = world.assets().CreateGameObject("Cell");
  FunctionSceneSource source;
  source.builders.push_back([&](Scene& s) {
    GameObject* board = s.CreateGameObject("Board");
    for (int i = 0; i < 3; ++i) world.InstantiateInto(*cell, s, &board->transform());
    return true;
  });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  for (const Transform* t : world.scene().FindPath("Board")->transform().Children())
    EXPECT_EQ(t->gameObject().name, "Cell");
  world.scene().CreateGameObject("Board");
  EXPECT_EQ(world.scene().Roots().back()->gameObject().name, "Board");
}

TEST(Hierarchy, SetParentKeepsTheWorldPose) {
  World world;
  GameObject* p = world.scene().CreateGameObject("p");
  p->transform().SetPosition({3, -1, 2});
  p->transform().SetEulerAngles({10, 40, 70});
  p->transform().SetLocalScale({2, 2, 2});
  GameObject* c = world.scene().CreateGameObject("c");
  c->transform().SetPosition({1, 5, -4});
  c->transform().SetEulerAngles({0, 90, 0});
  c->transform().SetLocalScale({1, 1, 1});
  const glm::vec3 pos = c->transform().Position();
  const glm::quat rot = c->transform().Rotation();
  ASSERT_TRUE(c->transform().SetParent(&p->transform()));
  EXPECT_EQ(c->transform().Parent(), &p->transform());
  ExpectVecNear(c->transform().Position(), pos);
  EXPECT_NEAR(std::abs(glm::dot(c->transform().Rotation(), rot)), 1.0f, 1e-5f);
  ExpectVecNear(c->transform().LossyScale(), {1, 1, 1});
  ExpectVecNear(c->transform().LocalScale(), {0.5f, 0.5f, 0.5f});
  // Moving the parent moves the child.
  p->transform().SetPosition({0, 0, 0});
  EXPECT_GT(glm::length(c->transform().Position() - pos), 1.0f);
  // Back to the root keeps the pose too.
  const glm::vec3 pos2 = c->transform().Position();
  ASSERT_TRUE(c->transform().SetParent(nullptr));
  ExpectVecNear(c->transform().Position(), pos2);
  EXPECT_EQ(world.scene().Roots().back(), &c->transform());
  // Without worldPositionStays the local values are kept.
  c->transform().SetLocalPosition({1, 0, 0});
  c->transform().SetParent(&p->transform(), false);
  EXPECT_EQ(c->transform().LocalPosition(), glm::vec3(1, 0, 0));
}

TEST(Hierarchy, SetParentRefusesACycle) {
  World world;
  GameObject* a = world.scene().CreateGameObject("a");
  GameObject* b = world.scene().CreateGameObject("b", &a->transform());
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  EXPECT_FALSE(a->transform().SetParent(&b->transform()));
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_EQ(a->transform().Parent(), nullptr);
}

// Root(M1) -> [X -> [Y(M2)], Z(M3)]: depth first in child order finds M2 before M3.
TEST(Hierarchy, GetComponentInChildrenIsDepthFirstInChildOrder) {
  World world;
  GameObject* root = world.scene().CreateGameObject("Root");
  GameObject* x = world.scene().CreateGameObject("X", &root->transform());
  GameObject* y = world.scene().CreateGameObject("Y", &x->transform());
  GameObject* z = world.scene().CreateGameObject("Z", &root->transform());
  y->AddComponent<Marker>(2);
  z->AddComponent<Marker>(3);
  ASSERT_NE(root->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 2);
  root->AddComponent<Marker>(1);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 1) << "the object itself first";
  std::vector<Marker*> all;
  root->GetComponentsInChildren(all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->id, 1);
  EXPECT_EQ(all[1]->id, 2);
  EXPECT_EQ(all[2]->id, 3);
  z->transform().SetSiblingIndex(0);
  all.clear();
  root->GetComponentsInChildren(all);
  EXPECT_EQ(all[1]->id, 3);
  // Inactive objects are passed over unless asked for.
  x->SetActive(false);
  z->SetActive(false);
  root->GetComponent<Marker>()->SetEnabled(true);
  world.Destroy(root->GetComponent<Marker>());
  world.Step(kFrame120);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
  ASSERT_NE(root->GetComponentInChildren<Marker>(true), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(true)->id, 3);
  // Derived types are found through the base.
  x->SetActive(true);
  x->AddComponent<OtherMarker>(9);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 9);
}

// A final class not registered (yet), for the lookup by registered type.
class LateFinal final : public Component {
 public:
  int id = 0;
  static void Reflect(TypeBuilder<LateFinal>&) {}
};

// A final class is found by its registration when it has one and by its class otherwise:
// one made before its class was registered, one after, and an unregistered final subclass.
TEST(Hierarchy, GetComponentOfAFinalClassWithAndWithoutItsRegistration) {
  RegisterTestTypes();
  World world;
  GameObject* early = world.scene().CreateGameObject("Early");
  early->AddComponent<Linker>();
  early->AddComponent<LateFinal>()->id = 1;  // no registration: no type
  EXPECT_EQ(early->GetComponent<LateFinal>()->id, 1);
  EXPECT_EQ(early->GetComponent<OtherMarker>(), nullptr);
  ComponentRegistry::Register<LateFinal>("Test.LateFinal");
  GameObject* late = world.scene().CreateGameObject("Late");
  late->AddComponent<Linker>();
  late->AddComponent<OtherMarker>(4);
  late->AddComponent<LateFinal>()->id = 2;
  struct Case {
    GameObject* object;
    int lateFinal;  // the id found, -1 for none
    bool linker;
    int otherMarker;
  };
  GameObject* bare = world.scene().CreateGameObject("Bare");
  const Case cases[] = {{early, 1, true, -1}, {late, 2, true, 4}, {bare, -1, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->name);
    const LateFinal* f = c.object->GetComponent<LateFinal>();
    EXPECT_EQ(f ? f->id : -1, c.lateFinal);
    EXPECT_EQ(c.object->GetComponent<Linker>() != nullptr, c.linker);
    const OtherMarker* m = c.object->GetComponent<OtherMarker>();
    EXPECT_EQ(m ? m->id : -1, c.otherMarker);
    std::vector<LateFinal*> all;
    c.object->GetComponents(all);
    EXPECT_EQ(all.size(), c.lateFinal < 0 ? 0u : 1u);
  }
  EXPECT_EQ(late->GetComponent<Marker>()->id, 4) << "the base finds the subclass";
}

TEST(Hierarchy, GetComponentInParentWalksUp) {
  World world;
  GameObject* root = world.scene().CreateGameObject("Root");
  GameObject* mid = world.scene().CreateGameObject("Mid", &root->transform());
  GameObject* leaf = world.scene().CreateGameObject("Leaf", &mid->transform());
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), nullptr);
  root->AddComponent<Marker>(1);
  ASSERT_NE(leaf->GetComponentInParent<Marker>(), nullptr);
  EXPECT_EQ(leaf->GetComponentInParent<Marker>()->id, 1);
  mid->AddComponent<Marker>(2);
  EXPECT_EQ(leaf->GetComponentInParent<Marker>()->id, 2);
  leaf->AddComponent<Marker>(3);
  EXPECT_EQ(leaf->GetComponentInParent<Marker>()->id, 3) << "the object itself first";
  EXPECT_EQ(root->GetComponentInParent<Marker>()->id, 1);
}

TEST(Scenes, SearchesSkipInactiveObjects) {
  World world;
  GameObject* a = world.scene().CreateGameObject("A");
  a->tag = "T";
  GameObject* b = world.scene().CreateGameObject("B", &a->transform());
  b->tag = "T";
  std::vector<GameObject*> found;
  world.scene().FindAllWithTag("T", found);
  EXPECT_EQ(found.size(), 2u);
  a->SetActive(false);
  EXPECT_EQ(world.scene().FindByName("B"), nullptr);
  EXPECT_EQ(world.scene().FindWithTag("T"), nullptr);
  EXPECT_EQ(world.scene().FindPath("A/B"), b) << "paths include inactive objects";
}

TEST(Scenes, KeptComponentsAreWhatAWalkOverTheSceneFinds) {
  // Canvases keep themselves listed by their scene. After each change below, the list is
  // what FindObjectsOfType finds: objects active in the hierarchy only, in hierarchy order
  // (not the order they were made in), each object's in component order.
  World world;
  Scene& scene = world.scene();
  GameObject* a = scene.CreateGameObject("A");
  GameObject* b = scene.CreateGameObject("B");
  GameObject* c = scene.CreateGameObject("C", &a->transform());
  GameObject* d = scene.CreateGameObject("D", &c->transform());
  for (GameObject* o : {d, c, b, a}) o->AddComponent<Canvas>();
  GameObject* twice = scene.CreateGameObject("Twice", &b->transform());
  twice->AddComponent<Canvas>();
  twice->AddComponent<Canvas>();
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"as made", [] {}},
      {"a root moved before another", [&] { b->transform().SetSiblingIndex(0); }},
      {"a child moved to another root", [&] { d->transform().SetParent(&b->transform()); }},
      {"a subtree made inactive", [&] { c->SetActive(false); }},
      {"a canvas added to an object made earlier", [&] { a->AddComponent<Canvas>(); }},
      {"a canvas destroyed",
       [&] {
         world.Destroy(b->GetComponent<Canvas>());
         world.Step(1.0 / 60.0);
       }},
      {"an object destroyed", [&] { world.DestroyImmediate(twice); }},
      {"the subtree active again", [&] { c->SetActive(true); }},
  };
  for (const Change& change : changes) {
    change.make();
    std::vector<Canvas*> walked;
    scene.FindObjectsOfType(walked);
    std::vector<Component*> kept;
    scene.KeptComponents(kept);
    EXPECT_EQ(kept, std::vector<Component*>(walked.begin(), walked.end())) << change.what;
  }
}

// Objects made one after another lie side by side in memory, whatever was torn down
// before: a board of children under a few parents, torn down parent by parent, used to hand
// its blocks to the next board in that order, each new object 16 blocks from the one before.
// (The ordinary heap stands in for the pools under AddressSanitizer.)
TEST(Pools, ObjectsMadeInARowAreSideBySideAfterAHierarchyIsTornDown) {
#ifdef PIECES_BLOCK_POOL_OFF
  GTEST_SKIP() << "no pools under AddressSanitizer";
#endif
  constexpr int kParents = 16;
  constexpr int kChildren = 1024;
  const auto board = [](World& world, std::vector<Transform*>& made) {
    std::vector<Transform*> parents;
    for (int p = 0; p < kParents; ++p)
      parents.push_back(&world.scene().CreateGameObject("parent")->transform());
    for (int i = 0; i < kChildren; ++i) {
      GameObject* o = world.scene().CreateGameObject("child");
      o->transform().SetParent(parents[static_cast<std::size_t>(i % kParents)]);
      made.push_back(&o->transform());
    }
  };
  std::vector<Transform*> first;
  {
    World world;
    board(world, first);
  }
  World world;
  std::vector<Transform*> second;
  board(world, second);
  int apart = 0;
  for (std::size_t i = 1; i < second.size(); ++i) {
    const auto step =
        reinterpret_cast<const char*>(second[i]) - reinterpret_cast<const char*>(second[i - 1]);
    if (step < 0 || step > static_cast<std::ptrdiff_t>(2 * sizeof(Transform))) ++apart;
  }
  // A few steps from one chunk of blocks to the next.
  EXPECT_LE(apart, kChildren / 64) << "of " << second.size() - 1;
}

}  // namespace
}  // namespace pieces::test
