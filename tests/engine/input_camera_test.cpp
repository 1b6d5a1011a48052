// Input folding, the camera's projections, the main camera and picking (docs/architecture.md
// section 2, "Input", "Camera", "UI").
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "scene_source.h"
#include "test_support.h"

namespace pieces::test {
namespace {

// What the pointer looked like to a component during one frame. The fields start false and zero,
// so a frame in which the probe's update did not run reads as no input.
struct PointerSeen {
  bool down = false, held = false, up = false;
  glm::vec2 position{0.0f};
};

// Runs exactly one frame and returns the input as a component's update sees it. Events queued
// before the call are folded in by that Step, so each call accounts for one frame of a test's
// story.
PointerSeen StepAndRead(World& world) {
  PointerSeen seen;
  auto* probe = world.scene().CreateGameObject("probe")->AddComponent<Hook>();
  // The hook writes into the local seen by reference, so it must not run after this function
  // returns.
  probe->onUpdate = [&](Hook& h) {
    const Input& in = h.world().input();
    seen = {in.PointerWentDown(), in.PointerHeld(), in.PointerWentUp(), in.PointerPosition()};
  };
  world.Step(kFrame120);
  // Destroyed at once rather than at the end of a later frame: the next call makes its own probe,
  // and no old hook is left to write into a dead local.
  world.DestroyImmediate(&probe->gameObject());
  return seen;
}

// A press and release queued together must not cancel out. Held counts as true in a frame where
// the pointer went down, even though it is up again by the end, and the position is that of the
// last event, (12, 22).
TEST(Input, PressAndReleaseInOneFrameAreBothSeen) {
  World world;
  world.input().QueuePointerDown({10, 20});
  world.input().QueuePointerUp({12, 22});
  PointerSeen s = StepAndRead(world);
  EXPECT_TRUE(s.down);
  EXPECT_TRUE(s.up);
  EXPECT_TRUE(s.held) << "went down in this frame";
  EXPECT_EQ(s.position, glm::vec2(12, 22));
  // With nothing queued, the next frame clears down and up, and held drops too because the press
  // already ended.
  s = StepAndRead(world);
  EXPECT_FALSE(s.down);
  EXPECT_FALSE(s.up);
  EXPECT_FALSE(s.held);
}

// Follows one press over several frames: down and up last a single frame, while held carries over
// through a frame that only moves the pointer.
TEST(Input, PressHoldMoveRelease) {
  World world;
  world.input().QueuePointerDown({1, 1});
  PointerSeen s = StepAndRead(world);
  EXPECT_TRUE(s.down && s.held && !s.up);
  world.input().QueuePointerMove({5, 6});
  s = StepAndRead(world);
  EXPECT_TRUE(!s.down && s.held && !s.up);
  EXPECT_EQ(s.position, glm::vec2(5, 6));
  world.input().QueuePointerUp({7, 8});
  s = StepAndRead(world);
  // Held is already false in the frame of the release, because this press began in an earlier
  // frame. That is the difference from a press and release inside one frame.
  EXPECT_TRUE(!s.down && !s.held && s.up);
  // Release and press again inside one frame: both seen, still held.
  world.input().QueuePointerDown({1, 1});
  // The result is ignored on purpose: this frame only takes in the press, so that the pointer is
  // already held when the release and second press arrive.
  StepAndRead(world);
  world.input().QueuePointerUp({1, 1});
  world.input().QueuePointerDown({2, 2});
  s = StepAndRead(world);
  EXPECT_TRUE(s.down && s.held && s.up);
}

// The keys are read from the world after Step, without a probe: the went-down state stays readable
// until the next Step replaces it.
TEST(Input, KeysWentDownForOneFrame) {
  World world;
  world.input().QueueKeyDown(Key::Space);
  world.input().QueueKeyDown(Key::Num7);
  world.Step(kFrame120);
  EXPECT_TRUE(world.input().KeyWentDown(Key::Space));
  EXPECT_TRUE(world.input().KeyWentDown(Key::Num7));
  EXPECT_FALSE(world.input().KeyWentDown(Key::A));
  world.Step(kFrame120);
  EXPECT_FALSE(world.input().KeyWentDown(Key::Space));
  // Names are not always the enumerator's spelling: Num7 is written "7". An unknown name gives an
  // empty optional, not a default key.
  EXPECT_EQ(KeyName(Key::Num7), "7");
  EXPECT_EQ(KeyFromName("Escape"), Key::Escape);
  EXPECT_FALSE(KeyFromName("nope").has_value());
}

// Counts the clicks that reach it. A Button finds it by strings alone, so the registered type name
// and the operation name must match the button's component and operation fields.
class ClickTarget final : public Component {
 public:
  int clicks = 0;
  void Clicked() { ++clicks; }
  static void Reflect(TypeBuilder<ClickTarget>& t) {
    t.Operation("Clicked", &ClickTarget::Clicked);
  }
};

// A click needs the press and the release on the same button, and both may arrive in one frame.
TEST(Ui, ButtonClickInsideOneFrame) {
  // Both button tests register the type under the same name, so each can run alone.
  ComponentRegistry::Register<ClickTarget>("Test.ClickTarget");
  World world;
  world.screenSize = {400, 800};
  GameObject* canvas = world.scene().CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* buttonObject = world.scene().CreateGameObject("Button", &canvas->transform());
  auto* rect = buttonObject->AddComponent<RectTransform>();
  rect->sizeDelta = {100, 50};  // centred: x 150..250, y 375..425
  auto* button = buttonObject->AddComponent<Button>();
  auto* target = world.scene().CreateGameObject("Target")->AddComponent<ClickTarget>();
  button->target = &target->gameObject();
  button->component = "Test.ClickTarget";
  button->operation = "Clicked";
  // Both points lie inside x 150..250 and y 375..425, so the 10 pixels of movement between them
  // still make a click.
  world.input().QueuePointerDown({200, 400});
  world.input().QueuePointerUp({210, 410});
  world.Step(kFrame120);
  EXPECT_EQ(target->clicks, 1);
  world.input().QueuePointerDown({200, 400});
  world.input().QueuePointerUp({10, 10});  // released outside
  world.Step(kFrame120);
  // Still 1, from the first click: a press on the button followed by a release at (10, 10) adds
  // nothing.
  EXPECT_EQ(target->clicks, 1);
}

// Overlapping buttons: the one drawn on top takes the click. Canvases are drawn by their
// sorting order, so a menu's canvas of a higher order is on top of a level's canvas that
// comes later in the scene; within one order the later button is on top.
TEST(Ui, TheButtonOfTheHigherCanvasTakesTheClick) {
  ComponentRegistry::Register<ClickTarget>("Test.ClickTarget");
  World world;
  world.screenSize = {400, 800};
  auto* target = world.scene().CreateGameObject("Target")->AddComponent<ClickTarget>();
  std::vector<Button*> buttons;
  // Three equal buttons at the screen's centre. The first canvas comes earliest in the scene but
  // has the highest order, so scene order and sorting order disagree about which one is on top.
  for (const int order : {5, 0, 0}) {
    GameObject* canvas = world.scene().CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>()->sortingOrder = order;
    GameObject* object = world.scene().CreateGameObject("Button", &canvas->transform());
    object->AddComponent<RectTransform>()->sizeDelta = {100, 50};
    auto* button = object->AddComponent<Button>();
    button->target = &target->gameObject();
    button->component = "Test.ClickTarget";
    button->operation = "Clicked";
    buttons.push_back(button);
  }
  // Asked without a Step in between, so the answer has to come from the components as they stand
  // now.
  EXPECT_EQ(world.ui().ButtonAt({200, 400}), buttons[0]);
  // With the first canvas lowered to 0 all three orders tie, and the last canvas in the scene
  // wins: the answer moves from index 0 to index 2.
  buttons[0]->gameObject().transform().Parent()->gameObject().GetComponent<Canvas>()->sortingOrder =
      0;
  EXPECT_EQ(world.ui().ButtonAt({200, 400}), buttons[2]);
}

// One projection and pose to test. The Euler angles are in degrees; the screen size and
// orthographic size are the same for all cases and are set in the test body.
struct CameraCase {
  bool orthographic;
  glm::vec3 position;
  glm::vec3 euler;
};

class CameraRoundTrip : public ::testing::TestWithParam<CameraCase> {};

// A point on the ray through a screen point projects back to that screen point, at the
// depth along the camera's forward axis; a world point maps to a ray through it.
TEST_P(CameraRoundTrip, ScreenPointToRayAndWorldToScreenPoint) {
  const CameraCase c = GetParam();
  World world;
  world.screenSize = {390, 844};
  GameObject* o = world.scene().CreateGameObject("Main Camera");
  // The tag is what makes Camera::Main find this camera; without it the check below would get
  // null.
  o->tag = "MainCamera";
  o->transform().SetPosition(c.position);
  o->transform().SetEulerAngles(c.euler);
  auto* camera = o->AddComponent<Camera>();
  camera->orthographic = c.orthographic;
  camera->orthographicSize = 6.0f;
  ASSERT_EQ(Camera::Main(world), camera);
  // The centre, two opposite corners and an uneven fractional point, so that an error in offset,
  // scale or axis direction shows up in at least one of them.
  for (const glm::vec2 p :
       {glm::vec2(195, 422), glm::vec2(0, 0), glm::vec2(390, 844), glm::vec2(37.5f, 700.25f)}) {
    const Ray ray = camera->ScreenPointToRay(p);
    // The steps below multiply the direction by a distance and project onto it, which is right
    // only for a unit vector.
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    for (const float distance : {1.0f, 10.0f, 50.0f}) {
      const glm::vec3 w = ray.origin + ray.direction * distance;
      const glm::vec3 s = camera->WorldToScreenPoint(w);
      EXPECT_NEAR(s.x, p.x, 0.05f) << distance;
      EXPECT_NEAR(s.y, p.y, 0.05f) << distance;
      // Depth is measured from the camera's position along its forward axis, not along the ray.
      // The two differ for a perspective ray away from the centre, which is slanted against that
      // axis.
      const float depth = glm::dot(w - o->transform().Position(), o->transform().Forward());
      // The tolerance grows with depth because float error does: 0.001 up to a depth of 1, and
      // 0.05 at a depth of 50.
      EXPECT_NEAR(s.z, depth, 1e-3f * std::max(1.0f, depth));
    }
  }
  // The centre of the screen looks along the camera's forward axis.
  const Ray centre = camera->ScreenPointToRay({195, 422});
  EXPECT_NEAR(glm::dot(centre.direction, o->transform().Forward()), 1.0f, 1e-5f);
  // World to screen to ray: the ray passes through the world point.
  const glm::vec3 w = o->transform().Position() + o->transform().Forward() * 8.0f +
                      o->transform().Right() * 1.5f + o->transform().Up() * -2.0f;
  // The point is 8 ahead, 1.5 to the right and 2 down, so it is off the centre on both axes. Only
  // x and y go back into the ray; the depth is dropped.
  const glm::vec3 s = camera->WorldToScreenPoint(w);
  const Ray ray = camera->ScreenPointToRay({s.x, s.y});
  const glm::vec3 toPoint = w - ray.origin;
  // Taking away the part of toPoint that runs along the ray leaves the perpendicular offset, whose
  // length is the distance from the point to the ray's line.
  const glm::vec3 offRay = toPoint - ray.direction * glm::dot(toPoint, ray.direction);
  EXPECT_LT(glm::length(offRay), 1e-3f);
  // Screen y is up: a point above the centre is higher on the screen.
  EXPECT_GT(camera
                ->WorldToScreenPoint(o->transform().Position() + o->transform().Forward() * 8.0f +
                                     o->transform().Up())
                .y,
            422.0f);
}

// Each projection gets an unrotated pose, a steep one and one with all three angles set. The
// orthographic steep pose has a pitch of 90 degrees, where the forward axis is vertical.
INSTANTIATE_TEST_SUITE_P(Projections, CameraRoundTrip,
                         ::testing::Values(CameraCase{false, {0, 0, -10}, {0, 0, 0}},
                                           CameraCase{false, {3, 12, -9}, {50, 20, 0}},
                                           CameraCase{false, {-2, 5, 4}, {30, 200, 10}},
                                           CameraCase{true, {0, 0, -10}, {0, 0, 0}},
                                           CameraCase{true, {3, 12, -9}, {90, 0, 0}},
                                           CameraCase{true, {-2, 5, 4}, {30, 200, 10}}));

// Size 5 means 10 units over 800 pixels, or 80 pixels per unit, and the width follows from the
// aspect: 400 / 80 = 5 units.
TEST(Camera, OrthographicSizeIsHalfTheViewHeight) {
  World world;
  world.screenSize = {400, 800};
  GameObject* o = world.scene().CreateGameObject("cam");
  auto* camera = o->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 5.0f;
  // 5 units above the centre is 400 + 5 * 80 = 800, the top edge.
  const glm::vec3 top = camera->WorldToScreenPoint({0, 5, 10});
  EXPECT_NEAR(top.y, 800.0f, 1e-3f);
  // 2.5 units right of the centre is 200 + 2.5 * 80 = 400, the right edge.
  const glm::vec3 right = camera->WorldToScreenPoint({2.5f, 0, 10});
  EXPECT_NEAR(right.x, 400.0f, 1e-3f);
  EXPECT_EQ(Camera::Main(world), nullptr) << "not tagged MainCamera";
}

// A camera object at the origin looking along +Z.
Camera* AddCamera(Scene& scene, const std::string& name, const std::string& tag = "MainCamera",
                  Transform* parent = nullptr) {
  GameObject* o = scene.CreateGameObject(name, parent);
  // The tag belongs to the object, not to the camera, so a test can change it later through
  // gameObject().
  o->tag = tag;
  return o->AddComponent<Camera>();
}

// Turns a missing main camera into the text "none", so that the tables below can compare plain
// strings. No test camera may therefore be called "none".
std::string NameOfMain(const World& world) {
  const Camera* camera = Camera::Main(world);
  return camera ? camera->gameObject().name : "none";
}

// The main camera is the first camera in hierarchy order that is enabled, on an active
// object of the active scene and tagged "MainCamera", whatever happened to the cameras
// since they were made.
TEST(Camera, MainIsTheFirstEnabledActiveCameraTaggedMainCamera) {
  // The build function fills an empty world; expected is the name of the main camera afterwards,
  // or "none".
  struct Case {
    const char* name;
    std::function<void(World&)> build;
    const char* expected;
  };
  const Case cases[] = {
      {"one tagged camera", [](World& w) { AddCamera(w.scene(), "A"); }, "A"},
      {"no camera", [](World&) {}, "none"},
      {"untagged cameras only",
       [](World& w) {
         AddCamera(w.scene(), "A", "Untagged");
         AddCamera(w.scene(), "B", "Player");
       },
       "none"},
      {"a tagged camera after an untagged one",
       [](World& w) {
         AddCamera(w.scene(), "A", "Untagged");
         AddCamera(w.scene(), "B");
       },
       "B"},
      {"the first disabled",
       [](World& w) {
         AddCamera(w.scene(), "A")->SetEnabled(false);
         AddCamera(w.scene(), "B");
       },
       "B"},
      {"the first on an inactive object",
       [](World& w) {
         // The camera component itself stays enabled here; only its object is inactive.
         AddCamera(w.scene(), "A")->gameObject().SetActive(false);
         AddCamera(w.scene(), "B");
       },
       "B"},
      {"the first under an inactive parent",
       [](World& w) {
         GameObject* rig = w.scene().CreateGameObject("Rig");
         // A's own object stays active, so looking at its own flag alone would wrongly choose it.
         AddCamera(w.scene(), "A", "MainCamera", &rig->transform());
         rig->SetActive(false);
         AddCamera(w.scene(), "B");
       },
       "B"},
      {"an inactive one activated again",
       [](World& w) {
         Camera* a = AddCamera(w.scene(), "A");
         a->gameObject().SetActive(false);
         a->gameObject().SetActive(true);
       },
       "A"},
      {"the first destroyed",
       [](World& w) {
         Camera* a = AddCamera(w.scene(), "A");
         AddCamera(w.scene(), "B");
         // Destroyed at once because no frame is run before the check; a destroy deferred to the
         // end of the frame would not have happened yet.
         w.DestroyImmediate(&a->gameObject());
       },
       "B"},
      {"the first untagged after it was made",
       [](World& w) {
         Camera* a = AddCamera(w.scene(), "A");
         AddCamera(w.scene(), "B");
         // The tag is a plain field, so writing it notifies nobody. The lookup has to see the new
         // value anyway.
         a->gameObject().tag = "Untagged";
       },
       "B"},
      {"tagged after it was made",
       [](World& w) { AddCamera(w.scene(), "A", "Untagged")->gameObject().tag = "MainCamera"; },
       "A"},
      {"two tagged: hierarchy order, not creation order",
       [](World& w) {
         AddCamera(w.scene(), "A");
         GameObject* rig = w.scene().CreateGameObject("Rig");
         // Rig is made after A but moved in front of it, so its child B comes before A in
         // hierarchy order although it is the newest camera.
         rig->transform().SetSiblingIndex(0);
         AddCamera(w.scene(), "B", "MainCamera", &rig->transform());
       },
       "B"},
      {"a template's camera is not in the active scene",
       [](World& w) { AddCamera(w.assets(), "A"); }, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so no camera carries over from the one before.
    World world;
    c.build(world);
    EXPECT_EQ(NameOfMain(world), c.expected);
  }
}

// A creation step that runs before the camera's own, in the same scene load, finds it too;
// a scene load replaces the old scene's camera with the new one's.
TEST(Camera, MainDuringASceneLoad) {
  World world;
  FunctionSceneSource source;
  std::vector<std::string> seen;
  for (const char* name : {"First", "Second"})
    source.builders.push_back([&seen, name](Scene& scene) {
      // The hook is assigned after the component is added, and the camera is added after that. The
      // expected names hold only if the creation step runs once the builder has filled the scene.
      scene.CreateGameObject("Asker")->AddComponent<Hook>()->onAwake = [&seen](Hook& h) {
        seen.push_back(NameOfMain(h.world()));
      };
      AddCamera(scene, name);
      return true;
    });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  EXPECT_EQ(NameOfMain(world), "First");
  // If the first scene's camera survived this load, it could still be chosen; the name shows that
  // it is gone.
  ASSERT_TRUE(world.LoadSceneNow(1));
  EXPECT_EQ(NameOfMain(world), "Second");
  EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second"}));
}

// Picking casts the main camera's ray through a screen point, with no distance limit, over
// the layers asked for; with no main camera nothing is picked.
TEST(Picking, PickAtCastsTheMainCamerasRay) {
  World world;
  world.screenSize = {400, 800};
  Camera* front = AddCamera(world.scene(), "Front");
  front->transform().SetPosition({0, 0, -10});
  Camera* side = AddCamera(world.scene(), "Side");
  // Far out on the negative x axis and turned 90 degrees to look along +X, towards the boxes near
  // the origin. It stays disabled until the second half of the test.
  side->transform().SetPosition({-2000, 0, 0});
  side->transform().SetEulerAngles({0, 90, 0});
  side->SetEnabled(false);
  // Makes a named box on a layer. The layer is an index, while the picking masks use one bit per
  // layer: layer 3 is 1u << 3.
  auto box = [&](const char* name, glm::vec3 at, int layer) {
    GameObject* o = world.scene().CreateGameObject(name);
    o->transform().SetPosition(at);
    o->SetLayer(layer);
    o->AddComponent<BoxCollider>();
    return o;
  };
  // All three boxes lie on the front camera's axis, at about 10, 12 and 5010 units from it, so the
  // mask and the active flags decide which one is hit first.
  box("Near", {0, 0, 0}, 3);
  box("Middle", {0, 0, 2}, 0);
  box("Far", {0, 0, 5000}, 0);
  const glm::vec2 centre(200, 400);
  auto picked = [&](std::uint32_t mask) {
    const auto hit = world.physics().PickAt(centre, mask);
    return hit ? hit->gameObject->name : std::string("none");
  };
  EXPECT_EQ(picked(kDefaultLayers), "Near");
  // Near is on layer 3, so a mask of layer 0 alone passes through it to Middle.
  EXPECT_EQ(picked(1u << 0), "Middle");
  // An inactive object's collider drops out of picking at once, with no Step needed, which leaves
  // Far as the next hit on layer 0.
  world.scene().FindPath("Middle")->SetActive(false);
  EXPECT_EQ(picked(1u << 0), "Far") << "no distance limit";
  EXPECT_EQ(picked(1u << 5), "none");
  // Compares picking with an explicit raycast from the given camera. The distances must be exactly
  // equal, since both should cast the same ray. A failed assertion leaves only this lambda, not
  // the test.
  auto sameAsRaycast = [&](const Camera& camera) {
    const auto hit = world.physics().PickAt(centre);
    const auto cast = world.physics().Raycast(camera.ScreenPointToRay(centre));
    ASSERT_TRUE(hit && cast);
    EXPECT_EQ(hit->collider, cast->collider);
    EXPECT_EQ(hit->distance, cast->distance);
  };
  sameAsRaycast(*front);

  // Another main camera picks through its own ray: from the side, far away.
  front->SetEnabled(false);
  // Front comes first in the hierarchy, so it has to be disabled for Side to become the main
  // camera.
  side->SetEnabled(true);
  EXPECT_EQ(picked(kDefaultLayers), "Near");
  // From x = -2000 the box at the origin is nearly 2000 units away, which also shows that the hit
  // came from Side and not from Front, about 10 units away.
  EXPECT_GT(world.physics().PickAt(centre)->distance, 1000.0f);
  sameAsRaycast(*side);
  side->SetEnabled(false);
  // With both cameras disabled there is no ray to cast, and PickAt returns an empty result.
  EXPECT_EQ(picked(kDefaultLayers), "none");
}

}  // namespace
}  // namespace pieces::test
