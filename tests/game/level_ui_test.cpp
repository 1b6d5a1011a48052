// The level opening of the shell (game/shell/level_ui.h) when parts of it are missing: a
// game either leaves a missing part out, so the rest plays sooner, or keeps its time.
#include "game/shell/level_ui.h"

#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

enum Missing { kNone, kPanel, kCounter, kLeftBar, kBothBars };

struct OpeningCase {
  const char* name;
  bool keepsTime;  // missingKeepsTime and needsPanel, as one game sets them
  bool slideOnly;  // no panel fades, no counter fade: the slide alone
  Missing missing;
  bool firstHalfPlays;
  float firstHalf;  // the first half's timeline, without its delay (0 when it does not play)
  float secondHalf;
};

TEST(LevelOpening, MissingPartsAreLeftOutOrKeepTheirTime) {
  const OpeningCase cases[] = {
      {"left out: all parts", false, false, kNone, true, 1.0f, 1.75f},
      {"left out: no panel", false, false, kPanel, true, 0.0f, 0.75f},
      {"left out: no counter", false, false, kCounter, true, 1.0f, 1.25f},
      // The right bar joins the step before it, the counter's fade.
      {"left out: no left bar", false, false, kLeftBar, true, 1.0f, 1.5f},
      {"left out: no side bars", false, false, kBothBars, true, 1.0f, 1.5f},
      {"kept: all parts", true, false, kNone, true, 1.0f, 1.75f},
      {"kept: no panel, no opening", true, false, kPanel, false, 0.0f, 1.75f},
      {"kept: no counter", true, false, kCounter, true, 1.0f, 1.75f},
      {"kept: no left bar", true, false, kLeftBar, true, 1.0f, 1.75f},
      {"kept: no side bars", true, false, kBothBars, true, 1.0f, 1.75f},
      {"slide only", false, true, kNone, true, 1.0f, 0.25f},
      {"slide only: no left bar", false, true, kLeftBar, true, 1.0f, 0.25f},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Scene& s = world.scene();
    GameObject* canvas = s.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto panel = [&](const char* name) {
      GameObject* o = s.CreateGameObject(name, &canvas->transform());
      o->AddComponent<RectTransform>();
      o->AddComponent<CanvasGroup>()->alpha = 0.0f;
      return o;
    };
    auto bar = [&](const char* name, float x) {
      auto* rect = s.CreateGameObject(name, &canvas->transform())->AddComponent<RectTransform>();
      rect->anchoredPosition.x = x;
      return rect;
    };
    LevelOpening parts{panel("Opening"), panel("Counter"), bar("Left", -500.0f),
                       bar("Right", 500.0f)};
    if (c.missing == kPanel) parts.startingObj = nullptr;
    if (c.missing == kCounter) parts.counterObj = nullptr;
    if (c.missing == kLeftBar || c.missing == kBothBars) parts.leftSideBar = nullptr;
    if (c.missing == kBothBars) parts.rightSideBar = nullptr;

    OpeningTiming timing{.fadeInDelay = 0.5f,
                         .fadeInDuration = 1.0f,
                         .hold = 0.5,
                         .fadeOutDuration = c.slideOnly ? 0.0f : 1.0f,
                         .counterFadeDuration = c.slideOnly ? 0.0f : 0.5f,
                         .slideDuration = 0.25f,
                         .ease = Ease::InOutBack,
                         .missingKeepsTime = c.keepsTime,
                         .needsPanel = c.keepsTime};
    bool called = false;
    const Sequence first =
        FadeInOpening(world.tweens(), parts, timing, [&called] { called = true; });
    EXPECT_EQ(first.IsActive(), c.firstHalfPlays);
    EXPECT_FLOAT_EQ(first.Duration(), c.firstHalf);
    const Sequence second = SlideInOpening(world.tweens(), parts, timing);
    EXPECT_FLOAT_EQ(second.Duration(), c.secondHalf);

    for (int i = 0; i < ExpectedFrames(2.0); ++i) world.Step(kDt);
    EXPECT_EQ(called, c.firstHalfPlays);
    EXPECT_FALSE(second.IsActive());
    if (RectTransform* right = parts.rightSideBar.Get()) {
      EXPECT_FLOAT_EQ(right->anchoredPosition.x, 0.0f);
    }
    if (GameObject* opening = parts.startingObj.Get()) {
      EXPECT_FALSE(opening->activeSelf());
    }
  }
}

}  // namespace
}  // namespace pieces::test
