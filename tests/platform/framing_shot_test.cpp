// Every game's first level rendered headless at phone size (390x844) and tablet size
// (768x1024), after its opening: the board lies inside the frame. The board's pixels are
// found by drawing the level twice, with and without what the camera's framing counts
// (the scenery, a table or a backdrop, stays in both; shadows are left out): they keep
// clear of the picture's edges, and the board fills the frame across the side that binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera_fit.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "platform/headless/headless.h"
#include "shipped_level.h"

namespace pieces {
namespace {

struct FrameCase {
  const char* level;
  int width;
  int height;
};

class Framed : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Framed, TheBoardLiesInsideTheFrame) {
  const FrameCase c = GetParam();
  std::string why;
  if (!headless::Available(&why)) GTEST_SKIP() << "no headless GL: " << why;
  RegisterGameComponents();
  gl::RendererOptions options;
  options.contentDir = PIECES_CONTENT_DIR;
  options.shadowMapSize = 0;  // a shadow falls on the scenery: it is not the board

  test::ShippedLevel level;
  ASSERT_TRUE(level.Open(c.level, c.width, c.height));
  World& world = level.world;

  Camera* camera = Camera::Main(world);
  ASSERT_NE(camera, nullptr);
  const CameraFit* fit = camera->gameObject().GetComponent<CameraFit>();
  ASSERT_NE(fit, nullptr) << c.level << "'s camera frames its play area";
  headless::Pixels shown, bare;
  ASSERT_TRUE(headless::RenderToPixels(world, c.width, c.height, shown, options));
  std::vector<GameObject*> board;
  fit->PlayObjects(board);
  std::vector<MeshRenderer*> hidden;
  for (GameObject* o : board) {
    std::vector<MeshRenderer*> renderers;
    o->GetComponents(renderers);
    for (MeshRenderer* r : renderers)
      if (r->enabled()) {
        r->SetEnabled(false);
        hidden.push_back(r);
      }
  }
  ASSERT_FALSE(hidden.empty());
  ASSERT_TRUE(headless::RenderToPixels(world, c.width, c.height, bare, options));
  for (MeshRenderer* r : hidden) r->SetEnabled(true);

  // Where the board is drawn: the pixels that change when it is left out.
  int minX = c.width, minY = c.height, maxX = -1, maxY = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (glm::distance(shown.At(x, y), bare.At(x, y)) > 0.04f) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "the board is drawn";
  constexpr int kEdge = 2;  // pixels along each edge that the board leaves bare
  EXPECT_GE(minX, kEdge) << c.level << " at " << c.width << "x" << c.height;
  EXPECT_GE(minY, kEdge) << c.level << " at " << c.width << "x" << c.height;
  EXPECT_LT(maxX, c.width - kEdge) << c.level << " at " << c.width << "x" << c.height;
  EXPECT_LT(maxY, c.height - kEdge) << c.level << " at " << c.width << "x" << c.height;
  // Framed, not lost in the middle: across the side that binds it spans most of the room
  // the level's UI leaves it.
  const Rect room = fit->FitArea();
  const float across = std::max(static_cast<float>(maxX - minX) / room.Size().x,
                                static_cast<float>(maxY - minY) / room.Size().y);
  EXPECT_GT(across, 0.75f) << c.level << " at " << c.width << "x" << c.height
                           << ": the board spans " << minX << ".." << maxX << " x " << minY << ".."
                           << maxY;
}

std::vector<FrameCase> Cases() {
  std::vector<FrameCase> out;
  for (const char* level :
       {"bolt01", "hexstack01", "hexblast01", "tilestack01", "shelfsort01", "colourtray01"})
    for (const auto& [w, h] : {std::pair{390, 844}, std::pair{768, 1024}})
      out.push_back({level, w, h});
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, Framed, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.level) + "_" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace pieces
