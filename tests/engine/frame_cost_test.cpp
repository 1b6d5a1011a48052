// What the frame keeps so that it costs only what has work to do (docs/architecture.md
// section 2): the active-in-hierarchy flag kept on every object, the frame steps of each
// component type, and the index that names copies apart from their siblings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/time/random.h"

namespace pieces {
namespace {

// activeInHierarchy as its definition says: the object and every ancestor active.
bool ActiveByWalk(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->Parent())
    if (!t->gameObject().activeSelf()) return false;
  return true;
}

void ExpectAllAgree(const World& world, const std::string& after) {
  std::vector<GameObject*> all;
  world.scene().AllObjects(all);
  for (const GameObject* o : all)
    EXPECT_EQ(o->activeInHierarchy(), ActiveByWalk(*o)) << o->Path() << " after " << after;
}

// Each case builds a -> b -> c (and a root d), does one thing and checks every object.
TEST(ActiveInHierarchy, FollowsEveryChangeOfTheHierarchy) {
  struct Case {
    const char* what;
    void (*act)(World&, GameObject& a, GameObject& b, GameObject& c, GameObject& d);
  };
  const Case cases[] = {
      {"the root deactivated",
       [](World&, GameObject& a, GameObject&, GameObject&, GameObject&) { a.SetActive(false); }},
      {"the root deactivated and activated again",
       [](World&, GameObject& a, GameObject&, GameObject&, GameObject&) {
         a.SetActive(false);
         a.SetActive(true);
       }},
      {"a child inactive itself while its parent comes back",
       [](World&, GameObject& a, GameObject& b, GameObject&, GameObject&) {
         b.SetActive(false);
         a.SetActive(false);
         a.SetActive(true);
       }},
      {"moved under an inactive parent",
       [](World&, GameObject&, GameObject& b, GameObject&, GameObject& d) {
         d.SetActive(false);
         b.transform().SetParent(&d.transform());
       }},
      {"moved out from under an inactive parent to the roots",
       [](World&, GameObject& a, GameObject& b, GameObject&, GameObject&) {
         a.SetActive(false);
         b.transform().SetParent(nullptr);
       }},
      {"an inactive object moved under an active one",
       [](World&, GameObject&, GameObject& b, GameObject&, GameObject& d) {
         b.SetActive(false);
         b.transform().SetParent(&d.transform());
       }},
      {"made under an inactive parent",
       [](World& w, GameObject&, GameObject& b, GameObject&, GameObject&) {
         b.SetActive(false);
         w.scene().CreateGameObject("new", &b.transform());
       }},
      {"copied from an inactive object under an active parent",
       [](World& w, GameObject& a, GameObject& b, GameObject&, GameObject& d) {
         a.SetActive(false);
         w.Instantiate(b, &d.transform());
       }},
      {"copied under an inactive parent",
       [](World& w, GameObject&, GameObject& b, GameObject&, GameObject& d) {
         d.SetActive(false);
         w.Instantiate(b, &d.transform());
       }},
      {"the middle destroyed at once", [](World& w, GameObject&, GameObject& b, GameObject&,
                                          GameObject&) { w.DestroyImmediate(&b); }},
      {"the middle destroyed at the end of the frame while its parent is inactive",
       [](World& w, GameObject& a, GameObject& b, GameObject&, GameObject&) {
         w.Destroy(&b);
         a.SetActive(false);
         w.Step(1.0 / 60.0);
         a.SetActive(true);
       }},
      {"a sibling order changed under an inactive parent",
       [](World& w, GameObject& a, GameObject& b, GameObject&, GameObject&) {
         w.scene().CreateGameObject("sibling", &a.transform());
         a.SetActive(false);
         b.transform().SetSiblingIndex(1);
       }},
  };
  for (const Case& c : cases) {
    World world;
    Scene& s = world.scene();
    GameObject* a = s.CreateGameObject("a");
    GameObject* b = s.CreateGameObject("b", &a->transform());
    GameObject* cc = s.CreateGameObject("c", &b->transform());
    GameObject* d = s.CreateGameObject("d");
    c.act(world, *a, *b, *cc, *d);
    ExpectAllAgree(world, c.what);
  }
}

// Random activations, moves, copies and destroys over a small forest: after each, every
// object's flag is what a walk up its parents gives.
TEST(ActiveInHierarchy, AgreesWithAWalkUpTheParentsUnderRandomChanges) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    World world;
    Random random;
    random.Seed(seed);
    std::vector<Ref<GameObject>> objects;
    for (int i = 0; i < 12; ++i) objects.emplace_back(world.scene().CreateGameObject("o"));
    const auto pick = [&]() -> GameObject* {
      for (int tries = 0; tries < 8; ++tries)
        if (GameObject* o =
                objects[static_cast<std::size_t>(random.Range(0, static_cast<int>(objects.size())))]
                    .Get())
          return o;
      return nullptr;
    };
    for (int step = 0; step < 200; ++step) {
      GameObject* o = pick();
      GameObject* other = pick();
      if (!o) break;
      std::string what;
      switch (random.Range(0, 7)) {
        case 0:
        case 1:
          o->SetActive(!o->activeSelf());
          what = "SetActive";
          break;
        case 2:
        case 3:
          o->transform().SetParent(other && random.Value() < 0.8 ? &other->transform() : nullptr,
                                   random.Value() < 0.5);
          what = "SetParent";
          break;
        case 4:
          if (GameObject* copy = world.Instantiate(*o, other ? &other->transform() : nullptr))
            objects.emplace_back(copy);
          what = "Instantiate";
          break;
        case 5:
          world.DestroyImmediate(o);
          what = "DestroyImmediate";
          break;
        default:
          world.Destroy(o);
          world.Step(1.0 / 60.0);
          what = "Destroy";
          break;
      }
      ExpectAllAgree(world, what + " (seed " + std::to_string(seed) + ")");
    }
  }
}

// A copy placed inside its own original (under one of the original's descendants) is a
// copy of the tree as it was: it used to copy itself again and again as it grew.
TEST(Instantiate, IntoItsOwnTreeCopiesTheTreeAsItWas) {
  World world;
  GameObject* a = world.scene().CreateGameObject("a");
  GameObject* b = world.scene().CreateGameObject("b", &a->transform());
  world.scene().CreateGameObject("c", &b->transform());
  GameObject* copy = world.Instantiate(*a, &b->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().Parent(), &b->transform());
  EXPECT_EQ(world.scene().ObjectCount(), 6u);  // a, b, c and the copies of the three
  EXPECT_NE(world.scene().FindPath("a/b/a/b/c"), nullptr);
  EXPECT_EQ(world.scene().FindPath("a/b/a/b/a"), nullptr);
}

// ---------------------------------------------------------------- frame steps

std::vector<std::string>* g_log = nullptr;

class DataOnly : public Component {
 public:
  static void Reflect(TypeBuilder<DataOnly>&) {}
};
class StartOnly : public Component {
 public:
  void Start() override { g_log->push_back("StartOnly.Start"); }
  static void Reflect(TypeBuilder<StartOnly>&) {}
};
class UpdateOnly : public Component {
 public:
  void Update() override { g_log->push_back(std::string(TypeName()) + ".Update"); }
  static void Reflect(TypeBuilder<UpdateOnly>&) {}
};
// Inherits its Update from the type above: it has the step as well.
class InheritsUpdate final : public UpdateOnly {
 public:
  static void Reflect(TypeBuilder<InheritsUpdate>&) {}
};
class LateOnly final : public Component {
 public:
  void LateUpdate() override { g_log->push_back("LateOnly.LateUpdate"); }
  static void Reflect(TypeBuilder<LateOnly>&) {}
};
// An override the registry cannot see: it counts as a step.
class PrivateUpdate final : public Component {
 public:
  static void Reflect(TypeBuilder<PrivateUpdate>&) {}

 private:
  void Update() override { g_log->push_back("PrivateUpdate.Update"); }
};

TEST(FrameSteps, TheFrameVisitsAComponentOnlyForTheStepsItsTypeHas) {
  static_assert(!FrameStepsOf<DataOnly>().Any());
  static_assert(FrameStepsOf<StartOnly>().start && !FrameStepsOf<StartOnly>().update &&
                !FrameStepsOf<StartOnly>().lateUpdate);
  static_assert(FrameStepsOf<InheritsUpdate>().update && !FrameStepsOf<InheritsUpdate>().start);
  static_assert(FrameStepsOf<LateOnly>().lateUpdate && !FrameStepsOf<LateOnly>().update);
  static_assert(FrameStepsOf<PrivateUpdate>().update);
  ComponentRegistry::Register<DataOnly>("Test.DataOnly");
  ComponentRegistry::Register<StartOnly>("Test.StartOnly");
  ComponentRegistry::Register<UpdateOnly>("Test.UpdateOnly");
  ComponentRegistry::Register<InheritsUpdate>("Test.InheritsUpdate");
  ComponentRegistry::Register<LateOnly>("Test.LateOnly");
  ComponentRegistry::Register<PrivateUpdate>("Test.PrivateUpdate");

  std::vector<std::string> log;
  g_log = &log;
  World world;
  GameObject* o = world.scene().CreateGameObject("o");
  o->AddComponent<DataOnly>();
  o->AddComponent<LateOnly>();
  o->AddComponent<StartOnly>();
  o->AddComponent<InheritsUpdate>();
  o->AddComponent<PrivateUpdate>();
  o->AddComponent<UpdateOnly>();
  world.Step(1.0 / 60.0);
  world.Step(1.0 / 60.0);
  // In creation order within each step, every frame; Start once.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "StartOnly.Start", "Test.InheritsUpdate.Update", "PrivateUpdate.Update",
                     "Test.UpdateOnly.Update", "LateOnly.LateUpdate", "Test.InheritsUpdate.Update",
                     "PrivateUpdate.Update", "Test.UpdateOnly.Update", "LateOnly.LateUpdate"}));
  // The count of live components is of those with frame steps at all, as before.
  EXPECT_EQ(world.LiveComponentCount(), 6u);

  // Disabled and later enabled: waits for its Start, then steps; destroyed: no more steps.
  log.clear();
  GameObject* later = world.scene().CreateGameObject("later");
  later->SetActive(false);
  later->AddComponent<UpdateOnly>();
  world.Step(1.0 / 60.0);
  later->SetActive(true);
  world.Destroy(o);
  world.Step(1.0 / 60.0);
  world.Step(1.0 / 60.0);
  EXPECT_EQ(log, (std::vector<std::string>{"Test.InheritsUpdate.Update", "PrivateUpdate.Update",
                                           "Test.UpdateOnly.Update", "LateOnly.LateUpdate",
                                           "Test.InheritsUpdate.Update", "PrivateUpdate.Update",
                                           "Test.UpdateOnly.Update", "Test.UpdateOnly.Update",
                                           "LateOnly.LateUpdate", "Test.UpdateOnly.Update"}));
  EXPECT_EQ(world.LiveComponentCount(), 1u);
  g_log = nullptr;
}

// ---------------------------------------------------------------- names apart

// The names of copies made into one level as objects come, go, move and are renamed: each
// is what a search of the level's names gives (the smallest free number).
TEST(NamesApart, TheIndexOfALevelFollowsItsObjects) {
  World world;
  GameObject* cell = world.assets().CreateGameObject("Cell");
  GameObject* board = world.scene().CreateGameObject("Board");
  GameObject* elsewhere = world.scene().CreateGameObject("Elsewhere");
  const auto copy = [&] { return world.Instantiate(*cell, &board->transform()); };
  const auto at = [&](const char* name) {
    return world.scene().FindPath(std::string("Board/") + name);
  };
  for (int i = 0; i < 5; ++i) copy();  // Cell, Cell (2) ... Cell (5)
  // Moved away and back: the number is free while away, and taken again on return.
  at("Cell (2)")->transform().SetParent(&elsewhere->transform());
  EXPECT_EQ(copy()->name, "Cell (2)");
  world.scene().FindPath("Elsewhere/Cell (2)")->transform().SetParent(&board->transform());
  EXPECT_EQ(copy()->name, "Cell (6)");
  // A plain object made at the level by name counts.
  world.scene().CreateGameObject("Cell (7)", &board->transform());
  EXPECT_EQ(copy()->name, "Cell (8)");
  // Destroyed at the end of the frame: free from then on.
  world.Destroy(at("Cell (3)"));
  world.Step(1.0 / 60.0);
  EXPECT_EQ(copy()->name, "Cell (3)");
  // The sibling order does not matter.
  at("Cell (4)")->transform().SetSiblingIndex(0);
  EXPECT_EQ(copy()->name, "Cell (9)");
  // Renamed by the game: seen from the next frame at the latest.
  at("Cell (5)")->name = "Spare";
  world.Step(1.0 / 60.0);
  EXPECT_EQ(copy()->name, "Cell (5)");
  at("Spare")->name = "Cell (10)";
  world.Step(1.0 / 60.0);
  EXPECT_EQ(copy()->name, "Cell (11)");
  // The first one renamed: seen at once.
  at("Cell")->name = "First";
  EXPECT_EQ(copy()->name, "Cell");
  EXPECT_EQ(copy()->name, "Cell (12)");
}

// A level's index goes with its parent: a board torn down after one of its cells moved to
// the roots, again and again, leaves the roots' names apart (and, in the sanitizer build,
// nothing that reads freed memory).
TEST(NamesApart, AParentDestroyedTakesItsIndexWithIt) {
  World world;
  GameObject* cell = world.assets().CreateGameObject("Cell");
  for (int round = 0; round < 3; ++round) {
    GameObject* board = world.scene().CreateGameObject("Board");
    for (int i = 0; i < 4; ++i) world.Instantiate(*cell, &board->transform());
    world.scene().FindPath("Board/Cell (3)")->transform().SetParent(nullptr);
    world.DestroyImmediate(board);
    world.Instantiate(*cell);
    world.Step(1.0 / 60.0);
  }
  std::vector<std::string> names;
  for (const Transform* t : world.scene().Roots()) names.push_back(t->gameObject().name);
  // A moved object keeps its name; each copy takes the smallest number free then.
  EXPECT_EQ(names, (std::vector<std::string>{"Cell (3)", "Cell", "Cell (3)", "Cell (2)", "Cell (3)",
                                             "Cell (4)"}));
}

}  // namespace
}  // namespace pieces
