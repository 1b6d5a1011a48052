// Orders the engine keeps while things are removed from the middle of its lists
// (docs/architecture.md, section 2): children and roots keep their order, routines resume in the
// order they were started, and colliders moved before a query are found where they went.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "test_support.h"

namespace pieces::test {
namespace {

using Names = std::vector<std::string>;

Names NamesOf(const std::vector<Transform*>& list) {
  Names names;
  for (const Transform* t : list) names.push_back(t->gameObject().name);
  return names;
}

// Children and roots after removals anywhere in the list, by each way an object leaves
// it: every read sees the rest in order, with indices that match.
TEST(Siblings, RemovingAnyKeepsTheOrderOfTheRest) {
  enum class Leave { Destroyed, Reparented, Deferred };
  struct Case {
    const char* name;
    std::vector<int> removed;  // indices into the original six, in removal order
  };
  const std::vector<Case> cases = {
      {"first", {0}},
      {"middle", {2}},
      {"last", {5}},
      {"front first", {0, 1, 2}},
      {"every other", {1, 3, 5}},
      {"back first", {5, 4, 3}},
      {"all but one", {0, 5, 1, 4, 2}},
      {"all", {3, 0, 5, 1, 4, 2}},
  };
  for (const bool roots : {false, true})
    for (const Leave leave : {Leave::Destroyed, Leave::Reparented, Leave::Deferred})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(roots ? "roots, " : "children, ") + c.name + ", " +
                     std::to_string(static_cast<int>(leave)));
        World world;
        GameObject* parent = roots ? nullptr : world.scene().CreateGameObject("parent");
        GameObject* elsewhere = world.scene().CreateGameObject("elsewhere");
        Transform* parentTransform = parent ? &parent->transform() : nullptr;
        std::vector<GameObject*> six;
        for (int i = 0; i < 6; ++i)
          six.push_back(world.scene().CreateGameObject("n" + std::to_string(i), parentTransform));
        auto list = [&]() -> const std::vector<Transform*>& {
          return roots ? world.scene().Roots() : parent->transform().Children();
        };
        Names expected = NamesOf(list());
        for (const int i : c.removed) {
          GameObject* o = six[static_cast<std::size_t>(i)];
          switch (leave) {
            case Leave::Destroyed:
              world.DestroyImmediate(o);
              break;
            case Leave::Reparented:
              o->transform().SetParent(&elsewhere->transform());
              break;
            case Leave::Deferred:
              world.Destroy(o);
              break;
          }
        }
        if (leave == Leave::Deferred) world.Step(kFrame120);
        for (const int i : c.removed) std::erase(expected, "n" + std::to_string(i));
        EXPECT_EQ(NamesOf(list()), expected);
        const int count = roots ? static_cast<int>(world.scene().Roots().size())
                                : parent->transform().ChildCount();
        EXPECT_EQ(count, static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < list().size(); ++i)
          EXPECT_EQ(list()[i]->GetSiblingIndex(), static_cast<int>(i));
        // A new sibling goes last, and a moved one lands where it is asked to.
        Transform& added = world.scene().CreateGameObject("added", parentTransform)->transform();
        expected.push_back("added");
        EXPECT_EQ(NamesOf(list()), expected);
        added.SetSiblingIndex(1);
        expected.pop_back();
        expected.insert(expected.begin() + std::min<std::ptrdiff_t>(1, std::ssize(expected)),
                        "added");
        EXPECT_EQ(NamesOf(list()), expected);
        EXPECT_EQ(added.GetSiblingIndex(), std::min(1, static_cast<int>(expected.size()) - 1));
        if (!roots) {
          EXPECT_EQ(parent->transform().GetChild(added.GetSiblingIndex()), &added);
        }
      }
}

Routine LogEachFrame(std::vector<std::string>* log, std::string name) {
  for (;;) {
    co_await NextFrame();
    log->push_back(name);
  }
}

// Routines end in the middle of the list in every way one can (owner destroyed, owner
// deactivated, stopped by id, owner component destroyed); later ones reuse their places
// and still resume after every routine started before them.
TEST(Routines, ResumeInStartOrderAfterOthersEnd) {
  std::vector<std::string> log;
  World world;
  std::vector<Hook*> owners;
  std::vector<RoutineId> ids;
  for (int i = 0; i < 6; ++i) {
    owners.push_back(world.scene().CreateGameObject("o" + std::to_string(i))->AddComponent<Hook>());
    ids.push_back(
        world.routines().Start(*owners.back(), LogEachFrame(&log, "r" + std::to_string(i))));
  }
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i].value, ids[i - 1].value + 1);
  world.Step(kFrame120);
  EXPECT_EQ(log, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5"}));
  world.DestroyImmediate(&owners[1]->gameObject());
  owners[3]->gameObject().SetActive(false);
  world.routines().Stop(ids[4]);
  world.Destroy(owners[5]);
  world.Step(kFrame120);  // r5 still runs in this frame: its owner goes at the frame end
  log.clear();
  // Started later, into the freed places: they resume after the older ones.
  world.routines().Start(*owners[0], LogEachFrame(&log, "r6"));
  world.routines().Start(*owners[2], LogEachFrame(&log, "r7"));
  world.Step(kFrame120);
  world.Step(kFrame120);
  EXPECT_EQ(log, (std::vector<std::string>{"r0", "r2", "r6", "r7", "r0", "r2", "r6", "r7"}));
  EXPECT_EQ(world.routines().Count(), 4u);
  world.routines().StopAll(*owners[0]);
  EXPECT_EQ(world.routines().Count(), 2u);
}

// Colliders moved since the last query wait to be brought up to date; one that goes
// meanwhile leaves its place, and the others are still found where they moved to. Two in
// three go, each right after it moved, so that with many the waiting list is closed up.
TEST(Physics, MovedCollidersAreFoundWhereTheyWentWhenOthersGo) {
  for (const int count : {3, 300}) {
    SCOPED_TRACE(count);
    World world;
    std::vector<GameObject*> objects;
    auto at = [](int i, float y) { return glm::vec3(static_cast<float>(i) * 10.0f, y, 0.0f); };
    for (int i = 0; i < count; ++i) {
      GameObject* o = world.scene().CreateGameObject("c" + std::to_string(i));
      o->transform().SetPosition(at(i, 0.0f));
      o->AddComponent<SphereCollider>();
      objects.push_back(o);
    }
    EXPECT_EQ(world.physics().OverlapSphere(at(0, 0.0f), 1.0f).size(), 1u);
    for (int i = 0; i < count; ++i) {
      objects[static_cast<std::size_t>(i)]->transform().SetPosition(at(i, 5.0f));
      if (i % 3 != 0) world.DestroyImmediate(objects[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < count; ++i) {
      const std::vector<Collider*> found = world.physics().OverlapSphere(at(i, 5.0f), 1.0f);
      if (i % 3 == 0) {
        ASSERT_EQ(found.size(), 1u) << i;
        EXPECT_EQ(&found[0]->gameObject(), objects[static_cast<std::size_t>(i)]);
      } else {
        EXPECT_TRUE(found.empty()) << i;
      }
      EXPECT_TRUE(world.physics().OverlapSphere(at(i, 0.0f), 1.0f).empty()) << i;
    }
  }
}

}  // namespace
}  // namespace pieces::test

namespace pieces::test {
namespace {

// Handle slots given back in any order and then put in order (as a scene is replaced) are
// handed out lowest first, and a handle to an object gone still reaches nothing.
TEST(FreeRoom, HandleSlotsPutInOrderAreHandedOutLowestFirst) {
  struct Thing : Object {};
  constexpr int kCount = 64;
  std::vector<int> freeOrder;
  for (int i = 0; i < kCount; ++i) freeOrder.push_back((i * 37) % kCount);  // 37 is prime to 64

  std::vector<std::unique_ptr<Thing>> things(kCount);
  std::vector<Ref<Thing>> refs;
  for (auto& t : things) {
    t = std::make_unique<Thing>();
    refs.emplace_back(t.get());
  }
  for (const int i : freeOrder) things[i].reset();
  HandleTable::SortFree();
  std::vector<std::unique_ptr<Thing>> made(kCount);
  std::vector<std::uint32_t> indices;
  for (auto& t : made) {
    t = std::make_unique<Thing>();
    indices.push_back(t->handle().index);
  }
  EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
  for (const Ref<Thing>& r : refs) EXPECT_EQ(r.Get(), nullptr);
  for (const auto& t : made) EXPECT_EQ(Ref<Thing>(t.get()).Get(), t.get());
}

}  // namespace
}  // namespace pieces::test
