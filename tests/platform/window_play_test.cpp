// The game in a real window under a virtual X display: the boot level is shown, a mouse
// click (sent through the X server, as a player's would be) lands on a nut, and the nut
// moves. Pictures of the window before and after are kept beside the test.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/register_games.h"
#include "platform/headless/headless.h"
#include "platform/native/window.h"

extern char** environ;

namespace pieces {
namespace {

headless::Pixels ReadWindow(const World& world) {
  headless::Pixels p;
  p.width = static_cast<int>(world.screenSize.x);
  p.height = static_cast<int>(world.screenSize.y);
  p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
  glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  // Rows come bottom first from GL; pictures keep theirs top first.
  const std::size_t row = static_cast<std::size_t>(p.width) * 4;
  for (int y = 0; y < p.height / 2; ++y)
    std::swap_ranges(
        p.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)),
        p.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y + 1)),
        p.rgba.begin() +
            static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(p.height - 1 - y)));
  return p;
}

// Clicks at a point of the window titled "Pieces", through the X server.
pid_t ClickInWindow(int x, int y) {
  std::vector<std::string> args = {"xdotool",         "search",          "--sync",   "--name",
                                   "^Pieces$",        "mousemove",       "--window", "%1",
                                   std::to_string(x), std::to_string(y), "click",    "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST(WindowPlay, AClickOnANutMovesIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
  RegisterGameComponents();
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  // The tutorial card's button lies over the heap and takes the clicks that land on it.
  world.prefs().SetInt("HasSeenTutorial", 1);
  ASSERT_TRUE(world.LoadSceneNow(0));
  Ref<GameObject> nut(world.scene().FindPath("Heap/Nut 1"));
  ASSERT_TRUE(nut);
  const glm::vec3 start = nut->transform().Position();

  native::WindowOptions options;
  options.maxFrames = 240;
  options.renderer.contentDir = PIECES_CONTENT_DIR;
  int frame = 0;
  pid_t clicker = -1;
  headless::Pixels before, after;
  options.onFrame = [&](World& w) {
    ++frame;
    if (frame == 60) {
      before = ReadWindow(w);
      // The nut's screen point, as a window point: origin top left, y down.
      const glm::vec3 p = Camera::Main(w)->WorldToScreenPoint(nut->transform().Position());
      clicker = ClickInWindow(static_cast<int>(p.x), static_cast<int>(w.screenSize.y - p.y));
    }
    if (frame == options.maxFrames) after = ReadWindow(w);
  };
  ASSERT_EQ(native::RunWindow(world, options), native::kWindowClosed);
  ASSERT_GT(clicker, 0) << "xdotool could not be started";
  int status = 0;
  waitpid(clicker, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";

  ASSERT_TRUE(nut);
  EXPECT_GT(glm::distance(nut->transform().Position(), start), 0.5f)
      << "the clicked nut went to its bolt or a box";
  ASSERT_EQ(before.width, after.width);
  ASSERT_FALSE(before.rgba.empty());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.rgba.size(); i += 4)
    if (std::abs(before.rgba[i] - after.rgba[i]) +
            std::abs(before.rgba[i + 1] - after.rgba[i + 1]) +
            std::abs(before.rgba[i + 2] - after.rgba[i + 2]) >
        30)
      ++changed;
  EXPECT_GT(changed, 500u) << "the picture shows the move";
  headless::WritePng(before, std::string(PIECES_TEST_OUTPUT_DIR) + "/window_before_click.png");
  headless::WritePng(after, std::string(PIECES_TEST_OUTPUT_DIR) + "/window_after_click.png");
}

}  // namespace
}  // namespace pieces
