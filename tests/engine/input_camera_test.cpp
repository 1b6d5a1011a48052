// Input folding and the camera's projections (docs/architecture.md section 2, "Input", "Camera",
// "UI").
#include <gtest/gtest.h>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "test_support.h"

namespace pieces::test {
namespace {

struct PointerSeen {
  bool down = false, held = false, up = false;
  glm::vec2 position{0.0f};
};

PointerSeen StepAndRead(World& world) {
  PointerSeen seen;
  auto* probe = world.scene().CreateGameObject("probe")->AddComponent<Hook>();
  probe->onUpdate = [&](Hook& h) {
    const Input& in = h.world().input();
    seen = {in.PointerWentDown(), in.PointerHeld(), in.PointerWentUp(), in.PointerPosition()};
  };
  world.Step(kFrame120);
  world.DestroyImmediate(&probe->gameObject());
  return seen;
}

TEST(Input, PressAndReleaseInOneFrameAreBothSeen) {
  World world;
  world.input().QueuePointerDown({10, 20});
  world.input().QueuePointerUp({12, 22});
  PointerSeen s = StepAndRead(world);
  EXPECT_TRUE(s.down);
  EXPECT_TRUE(s.up);
  EXPECT_TRUE(s.held) << "went down in this frame";
  EXPECT_EQ(s.position, glm::vec2(12, 22));
  s = StepAndRead(world);
  EXPECT_FALSE(s.down);
  EXPECT_FALSE(s.up);
  EXPECT_FALSE(s.held);
}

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
  EXPECT_TRUE(!s.down && !s.held && s.up);
  // Release and press again inside one frame: both seen, still held.
  world.input().QueuePointerDown({1, 1});
  StepAndRead(world);
  world.input().QueuePointerUp({1, 1});
  world.input().QueuePointerDown({2, 2});
  s = StepAndRead(world);
  EXPECT_TRUE(s.down && s.held && s.up);
}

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
  EXPECT_EQ(KeyName(Key::Num7), "7");
  EXPECT_EQ(KeyFromName("Escape"), Key::Escape);
  EXPECT_FALSE(KeyFromName("nope").has_value());
}

class ClickTarget final : public Component {
 public:
  int clicks = 0;
  void Clicked() { ++clicks; }
  static void Reflect(TypeBuilder<ClickTarget>& t) { t.Operation("Clicked", &ClickTarget::Clicked); }
};

TEST(Ui, ButtonClickInsideOneFrame) {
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
  world.input().QueuePointerDown({200, 400});
  world.input().QueuePointerUp({210, 410});
  world.Step(kFrame120);
  EXPECT_EQ(target->clicks, 1);
  world.input().QueuePointerDown({200, 400});
  world.input().QueuePointerUp({10, 10});  // released outside
  world.Step(kFrame120);
  EXPECT_EQ(target->clicks, 1);
}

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
  o->tag = "MainCamera";
  o->transform().SetPosition(c.position);
  o->transform().SetEulerAngles(c.euler);
  auto* camera = o->AddComponent<Camera>();
  camera->orthographic = c.orthographic;
  camera->orthographicSize = 6.0f;
  ASSERT_EQ(Camera::Main(), camera);
  for (const glm::vec2 p : {glm::vec2(195, 422), glm::vec2(0, 0), glm::vec2(390, 844),
                            glm::vec2(37.5f, 700.25f)}) {
    const Ray ray = camera->ScreenPointToRay(p);
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    for (const float distance : {1.0f, 10.0f, 50.0f}) {
      const glm::vec3 w = ray.origin + ray.direction * distance;
      const glm::vec3 s = camera->WorldToScreenPoint(w);
      EXPECT_NEAR(s.x, p.x, 0.05f) << distance;
      EXPECT_NEAR(s.y, p.y, 0.05f) << distance;
      const float depth = glm::dot(w - o->transform().Position(), o->transform().Forward());
      EXPECT_NEAR(s.z, depth, 1e-3f * std::max(1.0f, depth));
    }
  }
  // The centre of the screen looks along the camera's forward axis.
  const Ray centre = camera->ScreenPointToRay({195, 422});
  EXPECT_NEAR(glm::dot(centre.direction, o->transform().Forward()), 1.0f, 1e-5f);
  // World to screen to ray: the ray passes through the world point.
  const glm::vec3 w = o->transform().Position() + o->transform().Forward() * 8.0f +
                      o->transform().Right() * 1.5f + o->transform().Up() * -2.0f;
  const glm::vec3 s = camera->WorldToScreenPoint(w);
  const Ray ray = camera->ScreenPointToRay({s.x, s.y});
  const glm::vec3 toPoint = w - ray.origin;
  const glm::vec3 offRay = toPoint - ray.direction * glm::dot(toPoint, ray.direction);
  EXPECT_LT(glm::length(offRay), 1e-3f);
  // Screen y is up: a point above the centre is higher on the screen.
  EXPECT_GT(camera->WorldToScreenPoint(o->transform().Position() + o->transform().Forward() * 8.0f +
                                       o->transform().Up())
                .y,
            422.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Projections, CameraRoundTrip,
    ::testing::Values(CameraCase{false, {0, 0, -10}, {0, 0, 0}},
                      CameraCase{false, {3, 12, -9}, {50, 20, 0}},
                      CameraCase{false, {-2, 5, 4}, {30, 200, 10}},
                      CameraCase{true, {0, 0, -10}, {0, 0, 0}},
                      CameraCase{true, {3, 12, -9}, {90, 0, 0}},
                      CameraCase{true, {-2, 5, 4}, {30, 200, 10}}));

TEST(Camera, OrthographicSizeIsHalfTheViewHeight) {
  World world;
  world.screenSize = {400, 800};
  GameObject* o = world.scene().CreateGameObject("cam");
  auto* camera = o->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 5.0f;
  const glm::vec3 top = camera->WorldToScreenPoint({0, 5, 10});
  EXPECT_NEAR(top.y, 800.0f, 1e-3f);
  const glm::vec3 right = camera->WorldToScreenPoint({2.5f, 0, 10});
  EXPECT_NEAR(right.x, 400.0f, 1e-3f);
  EXPECT_EQ(Camera::Main(), nullptr) << "not tagged MainCamera";
}

}  // namespace
}  // namespace pieces::test
