// Shadows of shipped levels, rendered headless at phone size.
//
// Shelf sort's shelves hang on a wall: each must cast a shadow on it from the very first
// frame, a band under the shelf rather than a slab down to the next shelf, and a move on
// one shelf must leave the picture of the others exactly as it was.
//
// The cache of still casters' shadows must not change the picture: a renderer that keeps
// them and one that draws every shadow anew are given the same world, frame after frame,
// while pieces move, stop, vanish, come back and stretch the scene. Nor must the draws a
// renderer makes at start-up to prepare a first frame (primeFirstFrame) show in any frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "platform/headless/headless.h"

namespace pieces {
namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 844;

class LevelShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!headless::Available(&why)) GTEST_SKIP() << "no headless GL: " << why;
    RegisterGameComponents();
    source_.emplace(store_);
    world_.SetSceneSource(&*source_);
    world_.screenSize = {kWidth, kHeight};
    world_.prefs().SetInt("HasSeenTutorial", 1);  // the tutorial card would cover the board
  }
  // A renderer of its own, so its first frame is the level's first frame.
  static std::unique_ptr<headless::HeadlessRenderer> MakeRenderer(bool cacheStillShadows,
                                                                  bool primeFirstFrame = false) {
    auto renderer = std::make_unique<headless::HeadlessRenderer>();
    gl::RendererOptions options;
    options.contentDir = PIECES_CONTENT_DIR;
    options.cacheStillShadows = cacheStillShadows;
    options.primeFirstFrame = primeFirstFrame;
    std::string why;
    EXPECT_TRUE(renderer->Init(options, 1, &why)) << why;
    return renderer;
  }
  void Load(const std::string& level) {
    int index = -1;
    for (int i = 0; i < source_->SceneCount(); ++i)
      if (source_->SceneName(i) == level) index = i;
    ASSERT_GE(index, 0) << level;
    world_.random().Seed(7);
    ASSERT_TRUE(world_.LoadSceneNow(index));
  }
  void Tap(const std::string& path) {
    GameObject* o = world_.scene().FindPath(path);
    ASSERT_NE(o, nullptr) << path;
    const glm::vec2 p(Camera::Main(world_)->WorldToScreenPoint(o->transform().Position()));
    world_.input().QueuePointerDown(p);
    world_.input().QueuePointerUp(p);
  }

  World world_;
  ContentStore store_{world_, PIECES_CONTENT_DIR};
  std::optional<ContentSceneSource> source_;
};

float Brightness(glm::vec4 c) {
  return (c.x + c.y + c.z) / 3.0f;
}

// A shelf's plank and where its shadow falls: the wall behind it.
struct ShelfView {
  std::string name;
  glm::vec3 lo, hi;  // the plank's world bounds
};

class ShelfSortShadows : public LevelShadows {
 protected:
  void SetUp() override {
    LevelShadows::SetUp();
    if (IsSkipped()) return;
    Load("shelfsort01");
    GameObject* wall = world_.scene().FindPath("Background");
    ASSERT_NE(wall, nullptr);
    glm::vec3 lo, hi;
    wall->GetComponent<MeshRenderer>()->WorldBounds(lo, hi);
    wallZ_ = lo.z;  // the wall's face towards the camera
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "Shelves/Shelf " + std::to_string(i);
      GameObject* plank = world_.scene().FindPath(name + "/Plank");
      ASSERT_NE(plank, nullptr) << name;
      ShelfView s{name, {}, {}};
      plank->GetComponent<MeshRenderer>()->WorldBounds(s.lo, s.hi);
      shelves_.push_back(s);
    }
    std::sort(shelves_.begin(), shelves_.end(),
              [](const ShelfView& a, const ShelfView& b) { return a.lo.y > b.lo.y; });
  }
  // The picture's point of the wall at x, at a height below a plank's underside.
  glm::vec2 WallPoint(float x, float y) const {
    return glm::vec2(Camera::Main(world_)->WorldToScreenPoint({x, y, wallZ_}));
  }
  // How dark the wall is at a depth below a shelf, against the wall beside the shelf at the
  // same height (on its left: the light comes from the left, so shadows fall right): the
  // darkest of a row of points across the shelf's middle, 1 for no shadow.
  float WallShade(const headless::Pixels& shot, const ShelfView& shelf, float depth) const {
    const float y = shelf.lo.y - depth;
    const float lit = Brightness(shot.At(WallPoint(shelf.lo.x - 0.4f, y)));
    float darkest = 1.0f;
    for (float x = shelf.lo.x + 0.5f; x <= shelf.hi.x - 0.5f; x += 0.1f)
      darkest = std::min(darkest, Brightness(shot.At(WallPoint(x, y))) / lit);
    return darkest;
  }
  // How far down the wall under a shelf the shadow reaches, in world units: the deepest
  // point, in columns across the shelf, still clearly darker than the wall beside it.
  // Only wall between this shelf and the pieces of the next one is looked at.
  float ShadowReach(const headless::Pixels& shot, const ShelfView& shelf,
                    const ShelfView& next) const {
    const float bottom = next.hi.y + 0.95f;  // above the next shelf's pieces
    float reach = 0.0f;
    for (float x = shelf.lo.x + 0.2f; x <= shelf.hi.x + 1.2f; x += 0.1f) {
      for (float depth = 0.05f; shelf.lo.y - depth > bottom; depth += 0.02f) {
        const float y = shelf.lo.y - depth;
        const float lit = Brightness(shot.At(WallPoint(shelf.lo.x - 0.4f, y)));
        if (Brightness(shot.At(WallPoint(x, y))) < 0.85f * lit) reach = std::max(reach, depth);
      }
    }
    return reach;
  }

  float wallZ_ = 0.0f;
  std::vector<ShelfView> shelves_;  // top first
};

TEST_F(ShelfSortShadows, ShelvesShadeTheWallFromTheFirstFrameInABandNotASlab) {
  auto renderer = MakeRenderer(true);
  headless::Pixels first, later;
  world_.Step(1.0 / 60.0);
  ASSERT_TRUE(renderer->RenderToPixels(world_, kWidth, kHeight, first));
  // A move, drawn frame by frame as a player sees it: a crane lifted off the top shelf and
  // put on the empty bottom one.
  auto play = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
      world_.Step(1.0 / 60.0);
      ASSERT_TRUE(renderer->RenderToPixels(world_, kWidth, kHeight, later));
    }
  };
  play(1.0);
  Tap("Shelves/Shelf 1/Crane 1");
  play(0.4);
  Tap("Shelves/Shelf 4");
  play(1.2);
  ASSERT_EQ(world_.scene().FindPath("Shelves/Shelf 1/Crane 1"), nullptr)
      << "the crane moved to another shelf";

  for (const headless::Pixels* shot : {&first, &later}) {
    const char* when = shot == &first ? "first frame" : "after a move";
    for (std::size_t i = 0; i + 1 < shelves_.size(); ++i) {
      const ShelfView& shelf = shelves_[i];
      // Just under the shelf the wall is in its shadow...
      EXPECT_LT(WallShade(*shot, shelf, 0.1f), 0.85f) << when << ": " << shelf.name;
      // ... which ends well before the next shelf (the shelf is 1.2 deep; the light's
      // exact shadow of it would cover the wall 2.2 down).
      EXPECT_LT(ShadowReach(*shot, shelf, shelves_[i + 1]), 1.1f) << when << ": " << shelf.name;
    }
  }

  // The middle shelves took no part in the move: their part of the picture is unchanged.
  const float top = Camera::Main(world_)->WorldToScreenPoint({0, shelves_[1].hi.y + 1.0f, 0}).y;
  const float bottom = Camera::Main(world_)->WorldToScreenPoint({0, shelves_[2].lo.y - 1.4f, 0}).y;
  int changed = 0;
  for (int y = static_cast<int>(bottom); y < static_cast<int>(top); ++y)
    for (int x = 0; x < kWidth; ++x) {
      const glm::vec4 d = glm::abs(first.At(x, y) - later.At(x, y));
      if (std::max({d.x, d.y, d.z}) > 1.5f / 255.0f) ++changed;
    }
  EXPECT_EQ(changed, 0) << "pixels of the untouched shelves changed between the first frame "
                           "and the picture after the move";
  headless::WritePng(first, std::string(PIECES_TEST_OUTPUT_DIR) + "/shelfsort01_first.png");
  headless::WritePng(later, std::string(PIECES_TEST_OUTPUT_DIR) + "/shelfsort01_moved.png");
}

// The largest difference of any channel between two pictures, in steps of 1/255.
int LargestDifference(const headless::Pixels& a, const headless::Pixels& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
    largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return largest;
}

class StillShadowCache : public LevelShadows, public ::testing::WithParamInterface<const char*> {};

TEST_P(StillShadowCache, DrawsTheSamePictureAsDrawingEveryShadowAgain) {
  Load(GetParam());
  for (int i = 0; i < 300; ++i) world_.Step(1.0 / 60.0);  // the opening plays out
  auto cached = MakeRenderer(true);
  auto full = MakeRenderer(false);
  std::vector<MeshRenderer*> renderers;
  world_.scene().FindObjectsOfType(renderers);
  ASSERT_GE(renderers.size(), 8u);
  // Four casters spread over the scene, each with its own part to play.
  const std::size_t n = renderers.size();
  Transform& mover = renderers[n / 3]->transform();
  Transform& later = renderers[n / 2]->transform();
  GameObject& vanisher = renderers[2 * n / 3]->gameObject();
  Transform& stretcher = renderers[n - 1]->transform();
  const glm::vec3 moverRest = mover.Position(), laterRest = later.Position();
  const glm::vec3 stretcherRest = stretcher.Position();
  struct Step {
    int from, to;
    const char* what;
  };
  const Step script[] = {
      {0, 14, "a caster moves every frame"},
      {15, 24, "it stands still (and joins the still casters)"},
      {16, 25, "another caster is gone (while the first settles)"},
      {26, 33, "it is back"},
      {22, 31, "a third caster moves"},
      {34, 40, "a caster far above the scene stretches the light's box"},
  };
  for (int frame = 0; frame <= 44; ++frame) {
    if (frame <= 14) {
      const float a = 0.4f * static_cast<float>(frame);
      mover.SetPosition(moverRest + glm::vec3(0.4f * std::cos(a), 0.5f, 0.4f * std::sin(a)));
    }
    vanisher.SetActive(frame < 16 || frame >= 26);
    if (frame >= 22 && frame <= 31)
      later.SetPosition(laterRest + glm::vec3(0.05f * static_cast<float>(frame - 21), 0.3f, 0));
    stretcher.SetPosition(stretcherRest +
                          glm::vec3(0, frame >= 34 && frame <= 40 ? 6.0f : 0.0f, 0));
    world_.Step(1.0 / 60.0);
    headless::Pixels a, b;
    ASSERT_TRUE(cached->RenderToPixels(world_, kWidth, kHeight, a));
    ASSERT_TRUE(full->RenderToPixels(world_, kWidth, kHeight, b));
    std::string doing;
    for (const Step& s : script)
      if (frame >= s.from && frame <= s.to)
        doing += std::string(doing.empty() ? "" : "; ") + s.what;
    ASSERT_LE(LargestDifference(a, b), 1)
        << GetParam() << ", frame " << frame << " (" << doing << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, StillShadowCache,
                         ::testing::Values("bolt01", "hexstack01", "shelfsort01"));

class PrimedFirstFrame : public LevelShadows, public ::testing::WithParamInterface<const char*> {};

// The first frames of a level as a browser shows them: the renderer made before the level
// loads, its first frame the level's first, with and without the cache of still shadows,
// while the opening plays and the casters settle into the still map.
TEST_P(PrimedFirstFrame, DrawsTheSamePicturesAsAnUnprimedRenderer) {
  for (const bool cache : {true, false}) {
    auto primed = MakeRenderer(cache, true);
    auto plain = MakeRenderer(cache, false);
    Load(GetParam());
    for (int frame = 0; frame < 8; ++frame) {
      headless::Pixels a, b;
      ASSERT_TRUE(primed->RenderToPixels(world_, kWidth, kHeight, a));
      ASSERT_TRUE(plain->RenderToPixels(world_, kWidth, kHeight, b));
      ASSERT_EQ(LargestDifference(a, b), 0)
          << GetParam() << ", frame " << frame << (cache ? "" : ", every shadow drawn anew");
      world_.Step(1.0 / 60.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, PrimedFirstFrame,
                         ::testing::Values("bolt01", "hexstack01", "shelfsort01"));

}  // namespace
}  // namespace pieces
