/*
 * Opens a GLFW window with an OpenGL ES 3.0 context and runs the game loop in it until the window
 * closes or a frame limit is reached. During glfwPollEvents the callbacks turn mouse and key
 * events into input queued on the world, which they reach through the window's user pointer. Each
 * frame then updates the screen size, steps the world, draws, swaps and sleeps until the next is
 * due. RunWindow returns a code telling how it ended.
 */
#include "platform/native/window.h"

#define GLFW_INCLUDE_ES3
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/world.h"
#include "engine/log/log.h"

namespace pieces::native {

namespace {

using Clock = std::chrono::steady_clock;

// Set around glfwInit so that its failure is told in our own single line.
bool quietErrors = false;
// The latest GLFW error, kept even while quiet so that RunWindow can put it in its own messages.
std::string lastError;

void OnGlfwError(int code, const char* description) {
  lastError = std::string(description) + " (" + std::to_string(code) + ")";
  if (!quietErrors) Log::Warning("GLFW: " + lastError);
}

// Lives on RunWindow's stack; the window's user pointer leads the callbacks to it.
struct WindowState {
  World* world;
  GLFWwindow* window;
};

glm::vec2 CursorScreenPoint(GLFWwindow* window, double x, double y) {
  glm::ivec2 windowSize, fbSize;
  glfwGetWindowSize(window, &windowSize.x, &windowSize.y);
  glfwGetFramebufferSize(window, &fbSize.x, &fbSize.y);
  return WindowToScreen({x, y}, windowSize, fbSize);
}

void OnCursor(GLFWwindow* window, double x, double y) {
  auto* state = static_cast<WindowState*>(glfwGetWindowUserPointer(window));
  state->world->input().QueuePointerMove(CursorScreenPoint(window, x, y));
}

// GLFW passes no position with a button event, so the cursor is asked for and converted as for a
// move.
void OnMouseButton(GLFWwindow* window, int button, int action, int) {
  if (button != GLFW_MOUSE_BUTTON_LEFT) return;
  auto* state = static_cast<WindowState*>(glfwGetWindowUserPointer(window));
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  const glm::vec2 p = CursorScreenPoint(window, x, y);
  if (action == GLFW_PRESS) state->world->input().QueuePointerDown(p);
  if (action == GLFW_RELEASE) state->world->input().QueuePointerUp(p);
}

void OnKey(GLFWwindow* window, int key, int, int action, int) {
  if (action != GLFW_PRESS) return;  // a held key's repeats are not new presses
  auto* state = static_cast<WindowState*>(glfwGetWindowUserPointer(window));
  if (const auto k = KeyFromGlfw(key)) state->world->input().QueueKeyDown(*k);
}

}  // namespace

// Scales window units to framebuffer pixels and turns y to count from the bottom. In an 800x600
// window with a 1600x1200 framebuffer, the cursor at (100, 50) gives (200, 1100). A window side of
// 0 uses scale 1 to avoid dividing by zero.
glm::vec2 WindowToScreen(glm::dvec2 cursor, glm::ivec2 windowSize, glm::ivec2 framebufferSize) {
  const glm::dvec2 scale(
      windowSize.x > 0 ? static_cast<double>(framebufferSize.x) / windowSize.x : 1.0,
      windowSize.y > 0 ? static_cast<double>(framebufferSize.y) / windowSize.y : 1.0);
  return glm::vec2(static_cast<float>(cursor.x * scale.x),
                   static_cast<float>((static_cast<double>(windowSize.y) - cursor.y) * scale.y));
}

// Letters and digits are mapped by offset, so Key must keep A to Z and Num0 to Num9 consecutive
// and in order, as GLFW does. Keys not listed give nullopt, and OnKey drops them.
std::optional<Key> KeyFromGlfw(int k) {
  if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (k - GLFW_KEY_A));
  if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9)
    return static_cast<Key>(static_cast<int>(Key::Num0) + (k - GLFW_KEY_0));
  switch (k) {
    case GLFW_KEY_SPACE:
      return Key::Space;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
      return Key::Enter;
    case GLFW_KEY_ESCAPE:
      return Key::Escape;
    case GLFW_KEY_BACKSPACE:
      return Key::Backspace;
    case GLFW_KEY_TAB:
      return Key::Tab;
    case GLFW_KEY_LEFT:
      return Key::Left;
    case GLFW_KEY_RIGHT:
      return Key::Right;
    case GLFW_KEY_UP:
      return Key::Up;
    case GLFW_KEY_DOWN:
      return Key::Down;
    default:
      return std::nullopt;
  }
}

int RunWindow(World& world, const WindowOptions& options) {
  // GLFW allows this before glfwInit, which is what lets a failed start be recorded.
  glfwSetErrorCallback(OnGlfwError);
  quietErrors = true;
  const bool initialised = glfwInit() == GLFW_TRUE;
  quietErrors = false;
  if (!initialised) {
    Log::Error("No display to open a window on (" + lastError +
               "); run the browser build instead: pieces play --web");
    return kNoDisplay;
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_SAMPLES, std::max(0, options.samples));
  GLFWwindow* window =
      glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!window) {
    // Some displays cannot make an EGL context; try the native context API once more.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
    window =
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  }
  if (!window) {
    Log::Error("No window with an OpenGL ES 3.0 context could be made (" + lastError + ")");
    glfwTerminate();
    return kNoWindow;
  }
  glfwMakeContextCurrent(window);
  int result = kWindowClosed;
  {
    // The inner block destroys the renderer before the window, while the context its GL objects
    // belong to still exists.
    gl::Renderer renderer;
    if (!renderer.Init(options.renderer)) {
      result = kNoRenderer;
    } else {
      WindowState state{&world, window};
      glfwSetWindowUserPointer(window, &state);
      glfwSetCursorPosCallback(window, OnCursor);
      glfwSetMouseButtonCallback(window, OnMouseButton);
      glfwSetKeyCallback(window, OnKey);

      // Neither 0 nor 1, so the first frame always sets the interval.
      int swapInterval = -1;
      Clock::time_point deadline = Clock::now();
      for (int frame = 0; !glfwWindowShouldClose(window); ++frame) {
        // A maxFrames of 0 or less means no limit.
        if (options.maxFrames > 0 && frame >= options.maxFrames) break;
        // A fixed rate is kept by sleeping; otherwise the display's refresh paces us.
        const int target = world.targetFrameRate;
        // With a target rate the swap must not wait for the display as well, or the two waits
        // would disturb each other. The target is read every frame, so the game can change it
        // while running.
        const int wantInterval = target > 0 ? 0 : 1;
        if (wantInterval != swapInterval) {
          glfwSwapInterval(wantInterval);
          swapInterval = wantInterval;
        }
        // The callbacks run inside this call, so the input is queued before the step below.
        glfwPollEvents();
        const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        glm::ivec2 fb;
        glfwGetFramebufferSize(window, &fb.x, &fb.y);
        // A minimised window reports 0x0; the world then keeps its last real size.
        if (fb.x > 0 && fb.y > 0) world.screenSize = glm::vec2(fb);
        if (options.step)
          options.step(now);
        else
          world.Step(1.0 / 60.0);
        // A minimised window draws nothing, but its frame still counts (recorders).
        const bool visible = fb.x > 0 && fb.y > 0;
        if (visible) {
          glBindFramebuffer(GL_FRAMEBUFFER, 0);
          renderer.Render(world, fb.x, fb.y);
        }
        // Called before the swap, while the back buffer still holds this frame; its contents are
        // undefined afterwards.
        if (options.onFrame) options.onFrame(world);
        if (visible) glfwSwapBuffers(window);
        // Sleep to the next frame's start: a fixed rate, or a cap where vsync does not hold
        // (some virtual displays swap at once).
        const double period = 1.0 / (target > 0 ? target : 240);
        // Counting from the last deadline rather than from now keeps small delays from adding up.
        // The lag is held to 50 ms: after a one-second stall at 60 frames a second, about three
        // frames run without sleeping instead of some sixty.
        deadline = std::max(deadline + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(period)),
                            Clock::now() - std::chrono::milliseconds(50));
        std::this_thread::sleep_until(deadline);
      }
      // state goes out of scope here while the window still exists, so the pointer to it is
      // cleared.
      glfwSetWindowUserPointer(window, nullptr);
    }
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return result;
}

}  // namespace pieces::native
