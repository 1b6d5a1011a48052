// The desktop frontend: the window loop (under a virtual X display when there is one),
// its answer when there is no display, pointer coordinates, and where prefs are kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <GLES3/gl3.h>
#include <unistd.h>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "platform/native/user_prefs.h"
#include "platform/native/window.h"
#include "scene_kit.h"

namespace pieces::test {
namespace {

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class CountFrames : public Component {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

TEST(Window, WithoutADisplayReturnsItsOwnCodeAfterOneLine) {
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  CaptureSink log;
  ScopedLogSink scoped(log);
  World world;
  EXPECT_EQ(native::RunWindow(world), native::kNoDisplay);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find("No display"), std::string::npos);
  EXPECT_NE(log.Lines()[0].text.find("browser"), std::string::npos);
  EXPECT_EQ(world.frameCount(), 0u);
}

TEST(Window, RunsTheFrameLoopPacedToTheTargetRate) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run -a)";
  World world;
  SceneKit kit(world);
  kit.AddCamera({0, 2, -5}, {0, 0, 0});
  kit.AddMesh("Box", "cube", {0.9f, 0.4f, 0.2f, 1}, {0, 0, 0});
  auto* counter = world.scene().CreateGameObject("Counter")->AddComponent<CountFrames>();
  world.targetFrameRate = 30;
  native::WindowOptions options;
  options.maxFrames = 12;
  glm::vec2 screen(0.0f);
  glm::vec4 boxPixel(0.0f);
  options.onFrame = [&](World& w) {
    screen = w.screenSize;
    const glm::vec3 p = Camera::Main(w)->WorldToScreenPoint({0, 0, 0});
    std::uint8_t rgba[4] = {};
    glReadPixels(static_cast<int>(p.x), static_cast<int>(p.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    boxPixel = glm::vec4(rgba[0], rgba[1], rgba[2], rgba[3]) / 255.0f;
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(native::RunWindow(world, options), native::kWindowClosed);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(counter->updates, 12);
  EXPECT_GE(seconds, 11.0 / 30.0);
  // The world measures the screen by the framebuffer: at least the window's size.
  EXPECT_GE(screen.x, 390.0f);
  EXPECT_GE(screen.y, 844.0f);
  // The box is drawn where the camera puts it, in its orange.
  EXPECT_GT(boxPixel.x, 0.5f);
  EXPECT_GT(boxPixel.x, boxPixel.y + 0.2f);
  EXPECT_GT(boxPixel.y, boxPixel.z + 0.1f);
}

TEST(Window, CursorBecomesFramebufferPixelsFromTheBottomLeft) {
  // A HiDPI window: 390x844 points, 780x1688 pixels.
  const glm::vec2 p = native::WindowToScreen({10.0, 20.0}, {390, 844}, {780, 1688});
  EXPECT_FLOAT_EQ(p.x, 20.0f);
  EXPECT_FLOAT_EQ(p.y, (844.0f - 20.0f) * 2.0f);
  EXPECT_FLOAT_EQ(native::WindowToScreen({0.0, 844.0}, {390, 844}, {390, 844}).y, 0.0f);
  EXPECT_EQ(native::KeyFromGlfw(32), Key::Space);  // GLFW_KEY_SPACE
  EXPECT_EQ(native::KeyFromGlfw(65 + 25), Key::Z);
  EXPECT_EQ(native::KeyFromGlfw(-1), std::nullopt);
}

TEST(UserPrefs, LiveInTheDataFolderWhichIsCreated) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("pieces-prefs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  {
    ScopedEnv xdg("XDG_DATA_HOME", (root / "data").string());
    EXPECT_EQ(native::UserDataDir(), (root / "data" / "pieces").string());
    native::OpenUserPrefs()->SetInt("bestLevel", 7);
    EXPECT_TRUE(fs::exists(root / "data" / "pieces" / "prefs.txt"));
    EXPECT_EQ(native::OpenUserPrefs()->GetInt("bestLevel"), 7);
  }
  {
    // A relative XDG_DATA_HOME is not valid: the home folder's default is used.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    ScopedEnv home("HOME", (root / "home").string());
    EXPECT_EQ(native::UserDataDir(), (root / "home" / ".local" / "share" / "pieces").string());
    native::OpenUserPrefs()->SetInt("sound", 1);
    EXPECT_TRUE(fs::exists(root / "home" / ".local" / "share" / "pieces" / "prefs.txt"));
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace pieces::test
