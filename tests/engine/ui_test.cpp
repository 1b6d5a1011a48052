// The overlay's scaling with the screen, and which presses the UI takes: a press on a
// visible button or panel backdrop is the UI's alone, so the world's picking finds nothing
// under it until the finger lifts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "test_support.h"

namespace pieces {
namespace {

using test::kFrame120;

struct ScaleCase {
  const char* what;
  glm::vec2 reference;
  ScreenMatchMode mode;
  float match;
  glm::vec2 screen;
  float expected;
};

class ScalerCases : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScalerCases, ScaleFactorFollowsTheScreenNotThePixelRatio) {
  const ScaleCase& c = GetParam();
  CanvasScaler scaler;
  scaler.referenceResolution = c.reference;
  scaler.screenMatchMode = c.mode;
  scaler.matchWidthOrHeight = c.match;
  EXPECT_NEAR(scaler.ScaleFactor(c.screen), c.expected, 1e-4f) << c.what;
}

constexpr glm::vec2 kPhone{390.0f, 844.0f};
INSTANTIATE_TEST_SUITE_P(
    Ui, ScalerCases,
    ::testing::Values(
        ScaleCase{"the reference screen", kPhone, ScreenMatchMode::Expand, 0, kPhone, 1.0f},
        ScaleCase{"a phone page drawn at twice its CSS size",
                  kPhone,
                  ScreenMatchMode::Expand,
                  0,
                  {780, 1688},
                  2.0f},
        ScaleCase{"a landscape window keeps the reference height on screen",
                  kPhone,
                  ScreenMatchMode::Expand,
                  0,
                  {1280, 800},
                  800.0f / 844.0f},
        ScaleCase{"a narrower phone keeps the reference width on screen",
                  kPhone,
                  ScreenMatchMode::Expand,
                  0,
                  {412, 915},
                  412.0f / 390.0f},
        ScaleCase{"shrink takes the larger ratio",
                  kPhone,
                  ScreenMatchMode::Shrink,
                  0,
                  {1280, 800},
                  1280.0f / 390.0f},
        ScaleCase{"match width",
                  kPhone,
                  ScreenMatchMode::MatchWidthOrHeight,
                  0,
                  {1280, 800},
                  1280.0f / 390.0f},
        ScaleCase{"match height",
                  kPhone,
                  ScreenMatchMode::MatchWidthOrHeight,
                  1,
                  {1280, 800},
                  800.0f / 844.0f},
        ScaleCase{"half way, in logarithms",
                  {100, 100},
                  ScreenMatchMode::MatchWidthOrHeight,
                  0.5f,
                  {400, 100},
                  2.0f},
        ScaleCase{"a match out of range is clamped",
                  {100, 100},
                  ScreenMatchMode::MatchWidthOrHeight,
                  7.0f,
                  {400, 100},
                  1.0f},
        ScaleCase{"no reference", {0, 0}, ScreenMatchMode::Expand, 0, {780, 1688}, 1.0f},
        ScaleCase{"a minimised window", kPhone, ScreenMatchMode::Expand, 0, {0, 0}, 1.0f}));

GameObject* AddElement(World& world, const char* name, Transform* parent, glm::vec2 size,
                       glm::vec2 position = {0, 0}) {
  GameObject* o = world.scene().CreateGameObject(name, parent);
  auto* rect = o->AddComponent<RectTransform>();
  rect->sizeDelta = size;
  rect->anchoredPosition = position;
  return o;
}

// A canvas with a scaler lays out in reference units and scales only the result: an element
// anchored to a corner keeps its place and proportions on a screen twice the size, and a
// point set in screen pixels lands where it was asked to.
TEST(Ui, ScaledCanvasLaysOutInReferenceUnits) {
  World world;
  GameObject* canvasObject = world.scene().CreateGameObject("Canvas");
  auto* canvas = canvasObject->AddComponent<Canvas>();
  auto* scaler = canvasObject->AddComponent<CanvasScaler>();
  scaler->referenceResolution = {390, 844};
  scaler->screenMatchMode = ScreenMatchMode::Expand;
  GameObject* bar = AddElement(world, "Bar", &canvasObject->transform(), {120, 56}, {10, -24});
  auto* rect = bar->GetComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = rect->pivot = {0, 1};
  GameObject* label = AddElement(world, "Label", &bar->transform(), {0, 0});
  auto* labelRect = label->GetComponent<RectTransform>();
  labelRect->anchorMin = {0, 0};
  labelRect->anchorMax = {1, 1};

  for (const float k : {1.0f, 2.0f}) {
    SCOPED_TRACE(k);
    world.screenSize = glm::vec2(390, 844) * k;
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), k);
    EXPECT_FLOAT_EQ(rect->CanvasScale(), k);
    const Rect r = rect->ScreenRect();
    EXPECT_FLOAT_EQ(r.min.x, 10 * k);
    EXPECT_FLOAT_EQ(r.max.y, (844 - 24) * k);
    EXPECT_FLOAT_EQ(r.Size().x, 120 * k);
    EXPECT_FLOAT_EQ(labelRect->ScreenRect().Size().y, 56 * k);
    EXPECT_FLOAT_EQ(labelRect->ParentRect().min.x, r.min.x);
    rect->SetScreenPosition({100, 500});
    EXPECT_NEAR(rect->ScreenPivot().x, 100, 1e-3f);
    EXPECT_NEAR(rect->ScreenPivot().y, 500, 1e-3f);
    rect->anchoredPosition = {10, -24};
  }
  // Without a scaler (or with it off) a unit is a pixel, as before.
  scaler->SetEnabled(false);
  EXPECT_FLOAT_EQ(rect->ScreenRect().Size().x, 120);
}

class ClickCounter final : public Component {
 public:
  int clicks = 0;
  void Clicked() { ++clicks; }
  static void Reflect(TypeBuilder<ClickCounter>& t) {
    t.Operation("Clicked", &ClickCounter::Clicked);
  }
};

// A board piece behind a panel: a backdrop over the whole screen, a card, and a button on
// the card; a second button under the backdrop, in the corner.
struct PanelOverBoard {
  World world;
  GameObject* piece = nullptr;
  GameObject* panel = nullptr;
  CanvasGroup* group = nullptr;
  Image* backdrop = nullptr;
  Button* button = nullptr;
  Text* label = nullptr;
  ClickCounter* counter = nullptr;
  ClickCounter* cornerCounter = nullptr;

  PanelOverBoard() {
    ComponentRegistry::Register<ClickCounter>("Test.ClickCounter");
    world.screenSize = {400, 800};
    GameObject* cameraObject = world.scene().CreateGameObject("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->AddComponent<Camera>();
    cameraObject->transform().SetPosition({0, 0, -10});
    piece = world.scene().CreateGameObject("Piece");
    piece->AddComponent<BoxCollider>();

    GameObject* canvas = world.scene().CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    auto target = [&](ClickCounter*& out, const char* name) {
      out = world.scene().CreateGameObject(name)->AddComponent<ClickCounter>();
      return &out->gameObject();
    };
    GameObject* corner = AddElement(world, "Corner", &canvas->transform(), {60, 60}, {-170, 0});
    auto* cornerButton = corner->AddComponent<Button>();
    cornerButton->target = target(cornerCounter, "Corner Target");
    cornerButton->component = "Test.ClickCounter";
    cornerButton->operation = "Clicked";

    panel = AddElement(world, "Panel", &canvas->transform(), {0, 0});
    auto* panelRect = panel->GetComponent<RectTransform>();
    panelRect->anchorMin = {0, 0};
    panelRect->anchorMax = {1, 1};
    group = panel->AddComponent<CanvasGroup>();
    backdrop = panel->AddComponent<Image>();
    backdrop->raycastTarget = true;
    GameObject* card = AddElement(world, "Card", &panel->transform(), {300, 300});
    card->AddComponent<Image>()->raycastTarget = true;
    GameObject* buttonObject = AddElement(world, "Button", &card->transform(), {200, 80});
    buttonObject->AddComponent<Image>();
    button = buttonObject->AddComponent<Button>();
    button->target = target(counter, "Target");
    button->component = "Test.ClickCounter";
    button->operation = "Clicked";
    label = AddElement(world, "Label", &buttonObject->transform(), {200, 80})->AddComponent<Text>();
    label->text = "Next";
  }

  // A press and a release at a point in one frame: whether the world saw the piece there
  // in that frame, as a game's update would.
  bool TapPicksThePiece(glm::vec2 at) {
    bool picked = false;
    test::Hook* hook = world.scene().CreateGameObject("Game")->AddComponent<test::Hook>();
    hook->onUpdate = [&](test::Hook& h) {
      if (h.world().input().PointerWentDown())
        picked = h.world().physics().PickAt(h.world().input().PointerPosition()).has_value();
    };
    world.input().QueuePointerDown(at);
    world.input().QueuePointerUp(at);
    world.Step(kFrame120);
    world.DestroyImmediate(&hook->gameObject());
    return picked;
  }
};

constexpr glm::vec2 kCentre{200, 400};   // the button, the card, the piece behind them
constexpr glm::vec2 kCorner{30, 400};    // the corner button, under the backdrop only
constexpr glm::vec2 kOffCard{200, 700};  // the backdrop only

struct PressCase {
  const char* what;
  float alpha;
  bool panelActive;
  bool backdropTakesPresses;
  bool buttonEnabled;
  glm::vec2 at;
  int clicks;        // of the panel's button
  int cornerClicks;  // of the button under the backdrop
  bool picked;       // the world found the piece
};

class PressCases : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressCases, APressOnVisibleUiIsTheUisAlone) {
  const PressCase& c = GetParam();
  PanelOverBoard s;
  s.group->alpha = c.alpha;
  s.panel->SetActive(c.panelActive);
  s.backdrop->raycastTarget = c.backdropTakesPresses;
  s.button->SetEnabled(c.buttonEnabled);
  const bool picked = s.TapPicksThePiece(c.at);
  EXPECT_EQ(s.counter->clicks, c.clicks) << c.what;
  EXPECT_EQ(s.cornerCounter->clicks, c.cornerClicks) << c.what;
  EXPECT_EQ(picked, c.picked) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ui, PressCases,
    ::testing::Values(
        PressCase{"the button of a shown panel", 1.0f, true, true, true, kCentre, 1, 0, false},
        PressCase{"a panel at the threshold takes presses", kUiPressAlpha, true, true, true,
                  kCentre, 1, 0, false},
        PressCase{"a panel just below it takes none", kUiPressAlpha - 0.01f, true, true, true,
                  kCentre, 0, 0, true},
        PressCase{"a panel waiting to fade in", 0.02f, true, true, true, kCentre, 0, 0, true},
        PressCase{"an inactive panel", 1.0f, false, true, true, kCentre, 0, 0, true},
        PressCase{"a disabled button still covers the piece with its card", 1.0f, true, true, false,
                  kCentre, 0, 0, false},
        PressCase{"the backdrop covers a button drawn under it", 1.0f, true, true, true, kCorner, 0,
                  0, false},
        PressCase{"a backdrop that lets presses through", 1.0f, true, false, true, kCorner, 0, 1,
                  false},
        PressCase{"the backdrop alone", 1.0f, true, true, true, kOffCard, 0, 0, false},
        PressCase{"no UI under the press", 1.0f, false, true, true, kOffCard, 0, 0, false}));

// A press that went down on the UI keeps the world's picking off while it is held and in the
// frame of its release, wherever the finger goes; the next press on the board picks again.
// A press that went down on the board keeps picking when it is dragged over the UI.
TEST(Ui, APressBelongsToWhereItWentDown) {
  PanelOverBoard s;
  std::vector<bool> picks;
  test::Hook* hook = s.world.scene().CreateGameObject("Game")->AddComponent<test::Hook>();
  hook->onUpdate = [&](test::Hook& h) {
    if (h.world().input().PointerHeld() || h.world().input().PointerWentUp())
      picks.push_back(h.world().physics().PickAt(kCentre).has_value());
  };
  Input& input = s.world.input();
  input.QueuePointerDown(kCentre);  // on the button
  s.world.Step(kFrame120);
  s.panel->SetActive(false);  // the press hid the panel: still the UI's press
  input.QueuePointerMove({210, 410});
  s.world.Step(kFrame120);
  input.QueuePointerUp({210, 410});
  s.world.Step(kFrame120);
  EXPECT_EQ(picks, (std::vector<bool>{false, false, false}));
  s.world.Step(kFrame120);
  EXPECT_FALSE(s.world.ui().HoldsPointer());
  EXPECT_TRUE(s.world.physics().PickAt(kCentre).has_value()) << "between presses";

  picks.clear();
  input.QueuePointerDown(kCentre);  // the panel is gone: on the board
  s.world.Step(kFrame120);
  s.panel->SetActive(true);
  input.QueuePointerMove(kCentre);
  s.world.Step(kFrame120);
  input.QueuePointerUp(kCentre);
  s.world.Step(kFrame120);
  EXPECT_EQ(picks, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(s.counter->clicks, 0) << "a release alone is no click";
}

// A label takes no presses unless it says so; then it belongs to the button around it.
TEST(Ui, ALabelTakesPressesOnlyAsARaycastTarget) {
  PanelOverBoard s;
  s.backdrop->raycastTarget = false;
  s.button->gameObject().GetComponent<Image>()->raycastTarget = false;
  s.button->SetEnabled(false);
  s.world.scene().FindPath("Canvas/Panel/Card")->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(s.world.ui().HitAt(kCentre).element, nullptr);
  s.label->raycastTarget = true;
  s.button->SetEnabled(true);
  const UiHit hit = s.world.ui().HitAt(kCentre);
  EXPECT_EQ(hit.element, &s.label->gameObject());
  EXPECT_EQ(hit.button, s.button);
}

}  // namespace
}  // namespace pieces
