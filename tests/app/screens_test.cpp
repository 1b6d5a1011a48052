// The layout check of `pieces lint --screens` (app/screens.h): a small level with one fault
// of each kind is reported object by object. The shipped levels are checked by the CTest
// game.lint_screens.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/screens.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera_fit.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace pieces::test {
namespace {

struct Level {
  World world;
  GameObject* canvas = nullptr;

  Level() {
    world.screenSize = {390, 844};
    GameObject* cam = world.scene().CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>()->fieldOfView = 60.0f;
    canvas = world.scene().CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }
  GameObject* Piece(const std::string& name, glm::vec3 at, bool pickable) {
    GameObject* o = world.scene().CreateGameObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<MeshRenderer>()->mesh = Mesh::Builtin("cube");
    if (pickable) o->AddComponent<BoxCollider>();
    return o;
  }
  GameObject* Ui(const std::string& name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                 float fontSize = 0.0f) {
    GameObject* o = world.scene().CreateGameObject(name, &canvas->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = at;
    rt->sizeDelta = size;
    if (fontSize > 0.0f) {
      auto* text = o->AddComponent<Text>();
      text->text = "Score";
      text->fontSize = fontSize;
    } else {
      o->AddComponent<Image>();
    }
    return o;
  }
};

bool Has(const std::vector<std::string>& findings, const std::string& line) {
  return std::find(findings.begin(), findings.end(), line) != findings.end();
}

TEST(ScreenLayout, EachFaultIsReportedWithItsObject) {
  Level l;
  l.Piece("Middle", {0, 0, 0}, true);          // on the screen, clear of everything
  l.Piece("Edge", {3.0f, 0, 0}, true);         // across the right edge
  l.Piece("Gone", {0, 40, 0}, true);           // wholly off, and the player must pick it
  l.Piece("Far Bolt", {30, 0, 0}, false);      // wholly off, not picked: not a fault
  l.Piece("Under Bar", {0, -4.0f, 0}, false);  // under the bottom bar
  l.Piece("Speck", {-1.5f, 1.5f, 0}, true)->transform().SetLocalScale(glm::vec3(0.2f));  // 17 px
  l.Ui("Bar", {0.5f, 0.0f}, {0, 200}, {390, 120});
  l.Ui("Tiny", {0.5f, 1.0f}, {0, -40}, {200, 30}, 10.0f);
  std::vector<std::string> findings;
  CheckLayout(l.world, {390, 844, true}, {}, findings);
  EXPECT_TRUE(Has(findings, "pickable \"Edge\" is cut by the screen's right edge"));
  EXPECT_TRUE(Has(findings, "pickable \"Gone\" is off the screen"));
  EXPECT_TRUE(Has(findings, "\"Under Bar\" is covered by \"Canvas/Bar\""));
  EXPECT_TRUE(Has(findings, "the text of \"Canvas/Tiny\" is 10.0 px high (at least 12.0)"));
  EXPECT_TRUE(Has(findings, "pickable \"Speck\" is 16.8 px across (at least 20.0 to be tapped)"));
  EXPECT_EQ(findings.size(), 5u) << ::testing::PrintToString(findings);

  // Text and tap sizes are a phone's matter; the tablet sees the rest alike.
  findings.clear();
  CheckLayout(l.world, {390, 844, false}, {}, findings);
  EXPECT_EQ(findings.size(), 3u) << ::testing::PrintToString(findings);
}

TEST(ScreenLayout, APanelOverPlayAndAHiddenElementCoverNothing) {
  Level l;
  l.Piece("Middle", {0, 0, 0}, true);
  GameObject* panel = l.Ui("Panel", {0.5f, 0.5f}, {0, 0}, {390, 844});  // the whole screen
  l.Ui("Card", {0.5f, 0.5f}, {0, 0}, {200, 200})->transform().SetParent(&panel->transform());
  GameObject* faded = l.Ui("Faded", {0.5f, 0.5f}, {0, 0}, {100, 100});
  faded->AddComponent<CanvasGroup>()->alpha = 0.0f;
  std::vector<std::string> findings;
  CheckLayout(l.world, {390, 844, true}, {}, findings);
  EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
}

}  // namespace
}  // namespace pieces::test
