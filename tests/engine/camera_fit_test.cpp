// Framing (engine/render/camera_fit.h): a camera that fits the play area into the screen at
// any size keeps its rotation and field of view, leaves the margin free on the side that
// binds, refits when the screen changes, keeps clear of the level's UI bands, and shows a
// long row only as whole members.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/camera_fit.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "scene_source.h"
#include "test_support.h"

namespace pieces::test {
namespace {

struct Level {
  World world;
  Camera* camera = nullptr;
  CameraFit* fit = nullptr;
  std::vector<GameObject*> pieces;

  GameObject* Box(const std::string& name, glm::vec3 at, glm::vec3 scale,
                  Transform* parent = nullptr) {
    GameObject* o = world.scene().CreateGameObject(name, parent);
    o->transform().SetPosition(at);
    o->transform().SetLocalScale(scale);
    o->AddComponent<MeshRenderer>()->mesh = Mesh::Builtin("cube");
    return o;
  }

  // A board of 5 x 4 boxes on the ground, a camera above it looking down at an angle.
  explicit Level(glm::vec2 screen = {390, 844}) {
    world.screenSize = screen;
    for (int x = 0; x < 5; ++x)
      for (int z = 0; z < 4; ++z)
        pieces.push_back(Box("Piece " + std::to_string(x) + "," + std::to_string(z),
                             {1.2f * x, 0.0f, 1.2f * z}, glm::vec3(1.0f)));
  }
  void AddCamera(bool orthographic) {
    GameObject* o = world.scene().CreateGameObject("Main Camera");
    o->tag = "MainCamera";
    o->transform().SetPosition({0, 8, -8});
    o->transform().SetEulerAngles({50, 0, 0});
    camera = o->AddComponent<Camera>();
    camera->orthographic = orthographic;
    camera->fieldOfView = 55.0f;
    fit = o->AddComponent<CameraFit>();
  }
};

// The screen rectangle of every counted object, joined.
Rect Shown(const Camera& camera, const std::vector<GameObject*>& objects) {
  Rect all{glm::vec2(1e9f), glm::vec2(-1e9f)};
  for (const GameObject* o : objects) {
    glm::vec3 lo, hi;
    if (!PlayBounds(*o, 0.4f, lo, hi)) continue;
    const Rect r = ScreenBounds(camera, lo, hi);
    all.min = glm::min(all.min, r.min);
    all.max = glm::max(all.max, r.max);
  }
  return all;
}

Rect Shown(const Level& l, const std::vector<GameObject*>& objects) {
  return Shown(*l.camera, objects);
}

struct FitCase {
  const char* name;
  bool orthographic;
  glm::vec2 screen;
};

class FitsEveryScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitsEveryScreen, ThePlayAreaFillsTheScreenWithinItsMargin) {
  const FitCase c = GetParam();
  Level l(c.screen);
  l.AddCamera(c.orthographic);
  const glm::quat rotation = l.camera->transform().Rotation();
  l.world.Step(1.0 / 60.0);

  const Rect shown = Shown(l, l.pieces);
  const float m = 0.04f * std::min(c.screen.x, c.screen.y);
  const float tolerance = 0.5f;
  // Inside the margin on every side...
  EXPECT_GE(shown.min.x, m - tolerance);
  EXPECT_GE(shown.min.y, m - tolerance);
  EXPECT_LE(shown.max.x, c.screen.x - m + tolerance);
  EXPECT_LE(shown.max.y, c.screen.y - m + tolerance);
  // ...touching it across the axis that binds, centred across the other.
  const bool wide =
      std::abs(shown.min.x - m) < 1.0f && std::abs(shown.max.x - (c.screen.x - m)) < 1.0f;
  const bool tall =
      std::abs(shown.min.y - m) < 1.0f && std::abs(shown.max.y - (c.screen.y - m)) < 1.0f;
  EXPECT_TRUE(wide || tall) << shown.min.x << "," << shown.min.y << " " << shown.max.x << ","
                            << shown.max.y;
  if (!c.orthographic) {
    // The camera's angle stays, and so does its field of view.
    EXPECT_NEAR(std::abs(glm::dot(l.camera->transform().Rotation(), rotation)), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(l.camera->fieldOfView, 55.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, FitsEveryScreen,
                         ::testing::Values(FitCase{"PhonePerspective", false, {390, 844}},
                                           FitCase{"SmallPhonePerspective", false, {360, 640}},
                                           FitCase{"TabletPerspective", false, {768, 1024}},
                                           FitCase{"LandscapePerspective", false, {1280, 800}},
                                           FitCase{"PhoneOrthographic", true, {390, 844}},
                                           FitCase{"LandscapeOrthographic", true, {1280, 800}}),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CameraFit, RefitsWhenTheScreenTurns) {
  Level l;
  l.AddCamera(false);
  l.world.Step(1.0 / 60.0);
  const glm::vec3 portrait = l.camera->transform().Position();
  l.world.screenSize = {844, 390};
  l.world.Step(1.0 / 60.0);
  EXPECT_GT(glm::distance(l.camera->transform().Position(), portrait), 0.1f);
  const Rect shown = Shown(l, l.pieces);
  EXPECT_GE(shown.min.x, 0.0f);
  EXPECT_GE(shown.min.y, 0.0f);
  EXPECT_LE(shown.max.x, 844.0f);
  EXPECT_LE(shown.max.y, 390.0f);
}

TEST(CameraFit, KeepsClearOfTheUiBandsAndLeavesOutWhatIsExcluded) {
  Level l;
  GameObject* table = l.Box("Table", {2.4f, -0.6f, 1.8f}, {40.0f, 0.2f, 40.0f});
  GameObject* canvas = l.world.scene().CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  // A score bar along the top, a bar that waits off the left edge to slide in, and a
  // panel over the whole screen (modal: it does not count).
  GameObject* top = l.world.scene().CreateGameObject("Top", &canvas->transform());
  auto* topRect = top->AddComponent<RectTransform>();
  topRect->anchorMin = topRect->anchorMax = {0.5f, 1.0f};
  topRect->pivot = {0.5f, 1.0f};
  topRect->sizeDelta = {300, 150};
  top->AddComponent<Text>();
  GameObject* side = l.world.scene().CreateGameObject("Side", &canvas->transform());
  auto* sideRect = side->AddComponent<RectTransform>();
  sideRect->anchorMin = sideRect->anchorMax = sideRect->pivot = {0.0f, 0.5f};
  sideRect->anchoredPosition = {-500, 0};
  sideRect->sizeDelta = {60, 300};
  side->AddComponent<Image>();
  GameObject* modal = l.world.scene().CreateGameObject("Panel", &canvas->transform());
  auto* modalRect = modal->AddComponent<RectTransform>();
  modalRect->anchorMin = {0, 0};
  modalRect->anchorMax = {1, 1};
  modalRect->sizeDelta = {0, 0};
  modal->AddComponent<Image>();
  l.AddCamera(false);
  l.fit->exclude = {table};
  l.world.Step(1.0 / 60.0);

  const Rect shown = Shown(l, l.pieces);
  EXPECT_LE(shown.max.y, 844.0f - 150.0f);  // below the top bar
  EXPECT_GE(shown.min.x, 60.0f);            // right of where the side bar comes to rest
  EXPECT_LE(shown.max.x, 390.0f);
  // The table runs past the screen, and the fit did not shrink the board to hold it.
  EXPECT_GT(shown.max.x - shown.min.x, 390.0f - 60.0f - 2 * 0.04f * 390.0f - 1.0f);
}

TEST(CameraFit, ALongRowShowsOnlyWholeMembers) {
  for (const glm::vec2 screen :
       {glm::vec2(390, 844), glm::vec2(360, 640), glm::vec2(768, 1024), glm::vec2(1280, 800)}) {
    Level l(screen);
    GameObject* queue = l.world.scene().CreateGameObject("Queue");
    std::vector<GameObject*> members;
    for (int i = 0; i < 12; ++i)
      members.push_back(l.Box("Member " + std::to_string(i), {1.6f * i, 0.5f, 6.0f},
                              {1.1f, 1.2f, 1.1f}, &queue->transform()));
    l.AddCamera(false);
    l.fit->row = queue;
    l.fit->rowShown = 3;
    l.world.Step(1.0 / 60.0);
    int whole = 0;
    for (GameObject* member : members) {
      glm::vec3 lo, hi;
      ASSERT_TRUE(PlayBounds(*member, 0.4f, lo, hi));
      const Rect r = ScreenBounds(*l.camera, lo, hi);
      const bool inside = r.min.x >= -0.5f && r.max.x <= screen.x + 0.5f && r.min.y >= -0.5f &&
                          r.max.y <= screen.y + 0.5f;
      const bool outside =
          r.max.x <= 0 || r.min.x >= screen.x || r.max.y <= 0 || r.min.y >= screen.y;
      EXPECT_TRUE(inside || outside) << member->name << " at " << screen.x << "x" << screen.y;
      whole += inside ? 1 : 0;
    }
    EXPECT_GE(whole, 3) << screen.x << "x" << screen.y;
    // On a phone held upright the row runs past the screen; a wider screen may hold it.
    if (screen.x < 0.7f * screen.y) {
      EXPECT_LT(whole, 12) << screen.x << "x" << screen.y;
    }
  }
}

TEST(CameraFit, TheFitAsTheCameraWakesKeepsClearOfTheUiOfLaterRoots) {
  // A scene as the content gives it: the camera is the first root and fits as it wakes,
  // before the canvas in the last root has woken. The fit keeps clear of the canvas's top
  // bar all the same, and fitting again once everything is awake changes nothing. On a
  // landscape screen the height binds, so the bar moves the fit.
  World world;
  world.screenSize = {844, 390};
  Camera* camera = nullptr;
  CameraFit* fit = nullptr;
  std::vector<GameObject*> pieces;
  FunctionSceneSource source;
  source.builders.push_back([&](Scene& scene) {
    GameObject* eye = scene.CreateGameObject("Main Camera");
    eye->tag = "MainCamera";
    eye->transform().SetPosition({0, 8, -8});
    eye->transform().SetEulerAngles({50, 0, 0});
    camera = eye->AddComponent<Camera>();
    camera->fieldOfView = 55.0f;
    fit = eye->AddComponent<CameraFit>();
    for (int x = 0; x < 5; ++x)
      for (int z = 0; z < 4; ++z) {
        GameObject* o = scene.CreateGameObject("Piece");
        o->transform().SetPosition({1.2f * x, 0.0f, 1.2f * z});
        o->AddComponent<MeshRenderer>()->mesh = Mesh::Builtin("cube");
        pieces.push_back(o);
      }
    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* top = scene.CreateGameObject("Top", &canvas->transform());
    auto* rect = top->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
    rect->pivot = {0.5f, 1.0f};
    rect->sizeDelta = {300, 120};
    top->AddComponent<Text>();
    return true;
  });
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));

  EXPECT_LE(Shown(*camera, pieces).max.y, 390.0f - 120.0f);  // below the top bar
  const glm::vec3 woken = camera->transform().Position();
  fit->Fit();
  EXPECT_LT(glm::distance(camera->transform().Position(), woken), 1e-5f);
}

TEST(CameraFit, TheSafeAreaIsKeptFree) {
  Level l;
  l.world.safeInsets = {0, 34, 0, 47};  // a notch at the top, a home bar at the bottom
  l.AddCamera(false);
  l.world.Step(1.0 / 60.0);
  const Rect shown = Shown(l, l.pieces);
  EXPECT_GE(shown.min.y, 34.0f);
  EXPECT_LE(shown.max.y, 844.0f - 47.0f);
  // Changing the insets alone refits.
  const glm::vec3 before = l.camera->transform().Position();
  l.world.safeInsets = {120, 0, 0, 0};
  l.world.Step(1.0 / 60.0);
  EXPECT_GT(glm::distance(l.camera->transform().Position(), before), 0.01f);
  EXPECT_GE(Shown(l, l.pieces).min.x, 120.0f);
}

}  // namespace
}  // namespace pieces::test
