// Every game's first level rendered headless at phone size, checked for what players would
// notice first: a picture at all, the board's colours where its pieces stand, a panel shown
// only when its canvas group says so, and the level number written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/register_games.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "platform/headless/headless.h"
#include "shipped_level.h"

namespace pieces {
namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 844;

// How alike two colours are in hue, whatever their brightness: 1 for the same direction.
float HueLikeness(glm::vec3 a, glm::vec3 b) {
  if (glm::length(a) < 1e-4f || glm::length(b) < 1e-4f) return 0.0f;
  return glm::dot(glm::normalize(a), glm::normalize(b));
}

class FirstLevel : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    if (!headless::Available(&why)) GTEST_SKIP() << "no headless GL: " << why;
    RegisterGameComponents();
    options_.contentDir = PIECES_CONTENT_DIR;
  }
  bool Shoot(World& world, headless::Pixels& out) {
    return headless::RenderToPixels(world, kWidth, kHeight, out, options_);
  }
  gl::RendererOptions options_;
};

TEST_P(FirstLevel, DrawsItsBoardPanelsAndLevelNumber) {
  test::ShippedLevel level;
  ASSERT_TRUE(level.Open(GetParam(), kWidth, kHeight));
  World& world = level.world;

  headless::Pixels shot;
  ASSERT_TRUE(Shoot(world, shot));
  // Not blank: a level shows many colours.
  std::set<int> colours;
  for (int y = 0; y < kHeight; y += 5)
    for (int x = 0; x < kWidth; x += 5) {
      const glm::vec4 c = shot.At(x, y);
      colours.insert(int(c.x * 15) * 256 + int(c.y * 15) * 16 + int(c.z * 15));
    }
  EXPECT_GT(colours.size(), 12u);

  // A piece the player can pick shows its material's colour, lit. Pieces have holes and
  // stack on one another, so the check looks at a few points of each renderer's top and
  // takes the best.
  // Pieces are tagged "Selectable" where the game picks by tag; elsewhere any drawn object.
  std::vector<GameObject*> selectable;
  world.scene().FindAllWithTag("Selectable", selectable);
  if (selectable.empty()) {
    std::vector<MeshRenderer*> all;
    world.scene().FindObjectsOfType(all);
    for (MeshRenderer* r : all) selectable.push_back(&r->gameObject());
  }
  Camera* camera = Camera::Main(world);
  ASSERT_NE(camera, nullptr);
  float best = 0.0f;
  std::string bestWhat = "no selectable piece on screen";
  for (GameObject* o : selectable) {
    std::vector<MeshRenderer*> renderers;
    o->GetComponentsInChildren<MeshRenderer>(renderers);
    for (MeshRenderer* renderer : renderers) {
      if (!renderer->sharedMaterial || !renderer->enabled()) continue;
      glm::vec3 lo, hi;
      renderer->WorldBounds(lo, hi);
      const glm::vec3 c = (lo + hi) * 0.5f;
      const glm::vec3 h = (hi - lo) * 0.5f;
      const glm::vec3 top(c.x, hi.y, c.z);
      for (const glm::vec3 offset :
           {glm::vec3(0), glm::vec3(0.7f * h.x, 0, 0), glm::vec3(-0.7f * h.x, 0, 0),
            glm::vec3(0, 0, 0.7f * h.z), glm::vec3(0, 0, -0.7f * h.z)}) {
        const glm::vec3 p = camera->WorldToScreenPoint(top + offset);
        if (p.z <= 0.0f || p.x < 0 || p.y < 0 || p.x >= kWidth || p.y >= kHeight) continue;
        const glm::vec3 seen(shot.At(glm::vec2(p)));
        if (seen.x + seen.y + seen.z < 0.3f) continue;  // unlit or in shadow
        const float likeness = HueLikeness(seen, glm::vec3(renderer->sharedMaterial->color));
        if (likeness > best) {
          best = likeness;
          bestWhat = renderer->gameObject().Path() + " in " + renderer->sharedMaterial->name;
        }
      }
    }
  }
  EXPECT_GT(best, 0.97f) << bestWhat << " (" << selectable.size() << " selectable objects)";

  // A panel: not drawn at alpha 0, drawn at alpha 1.
  BoltSortGameManager* manager = BoltSortGameManager::Instance.Get();
  ASSERT_NE(manager, nullptr);
  // The level's win panel, or the first panel of its canvas (a canvas group over a picture).
  GameObject* panel = manager->winPanel.Get();
  if (!panel) {
    std::vector<GameObject*> all;
    world.scene().AllObjects(all);
    for (GameObject* o : all)
      if (o->GetComponent<CanvasGroup>() && o->GetComponentInChildren<Image>(true)) {
        panel = o;
        break;
      }
  }
  if (panel) {
    auto* group = panel->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // A point of the panel's own picture that its children leave bare: left of the middle.
    Image* picture = panel->GetComponentInChildren<Image>(true);
    ASSERT_NE(picture, nullptr);
    const Rect rect = picture->gameObject().GetComponent<RectTransform>()->ScreenRect();
    const glm::vec2 probe(rect.min.x + 0.04f * rect.Size().x, rect.Center().y);
    const bool wasActive = panel->activeSelf();
    panel->SetActive(false);
    headless::Pixels bare;
    ASSERT_TRUE(Shoot(world, bare));
    const glm::vec3 without(bare.At(probe));
    panel->SetActive(true);
    group->alpha = 0.0f;
    headless::Pixels hidden, shown;
    ASSERT_TRUE(Shoot(world, hidden));
    group->alpha = 1.0f;
    ASSERT_TRUE(Shoot(world, shown));
    // The panel's picture over the scene, by its own alpha.
    const glm::vec4 image = picture->color;
    const glm::vec3 expected = glm::mix(without, glm::vec3(image), image.w);
    EXPECT_LT(glm::distance(glm::vec3(hidden.At(probe)), without), 0.05f)
        << panel->Path() << ": alpha 0 draws nothing";
    EXPECT_LT(glm::distance(glm::vec3(shown.At(probe)), expected), 0.12f)
        << panel->Path() << ": alpha 1 draws the panel";
    panel->SetActive(wasActive);
  }

  // The level number is written in the level text's colour.
  Text* levelText = manager->levelText.Get();
  ASSERT_NE(levelText, nullptr);
  ASSERT_FALSE(levelText->text.empty());
  if (!levelText->gameObject().activeInHierarchy()) GTEST_SKIP() << "the level text is hidden";
  const Rect textRect = levelText->gameObject().GetComponent<RectTransform>()->ScreenRect();
  int inked = 0;
  for (int y = static_cast<int>(textRect.min.y); y < static_cast<int>(textRect.max.y); ++y)
    for (int x = static_cast<int>(textRect.min.x); x < static_cast<int>(textRect.max.x); ++x)
      if (glm::distance(glm::vec3(shot.At(x, y)), glm::vec3(levelText->color)) < 0.15f) ++inked;
  EXPECT_GT(inked, 20) << "\"" << levelText->text << "\" is drawn";
}

INSTANTIATE_TEST_SUITE_P(EveryGame, FirstLevel,
                         ::testing::Values("bolt01", "hexstack01", "hexblast01", "tilestack01",
                                           "shelfsort01", "colourtray01"));

}  // namespace
}  // namespace pieces
