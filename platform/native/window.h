// The desktop frontend: a GLFW window with a GLES 3 context, portrait like a phone, that
// runs the world's frame loop, feeds it the mouse as the pointer and the keyboard, and
// draws it with the shared renderer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/input/input.h"
#include "platform/gl/renderer.h"

namespace pieces {
class World;
}

namespace pieces::native {

// Exit codes of RunWindow.
inline constexpr int kWindowClosed = 0;
inline constexpr int kNoDisplay = 3;   // glfwInit failed: no X or Wayland display
inline constexpr int kNoWindow = 4;    // a display, but no window with a GLES 3 context
inline constexpr int kNoRenderer = 5;  // the renderer could not be set up (see the log)

struct WindowOptions {
  // The window's size in screen coordinates; the framebuffer may be larger on HiDPI.
  int width = 390;
  int height = 844;
  std::string title = "Pieces";
  gl::RendererOptions renderer;
  int samples = 4;  // multisampling of the window's framebuffer
  // Stop after this many frames (0: run until the window is closed). Smoke tests use it.
  int maxFrames = 0;
  // Steps the world by one frame, given the time the frame starts (seconds on a steady
  // clock), after the frame's events are queued and the screen size is set. The program
  // passes its host's frame (app/host.h), which decides how long a frame is; left empty,
  // every frame is 1/60 s.
  std::function<void(double now)> step;
  // Called once a frame, after it is drawn and before it is shown, with the window's
  // context current, so the frame's pixels can be read (tests, frame capture, recorders).
  std::function<void(World&)> onFrame;
};

// Runs until the window is closed. Frames are paced to world.targetFrameRate when it is
// positive, else to the display's refresh (vsync); options.step advances the world. The
// world's screenSize follows the framebuffer. Without a display it returns kNoDisplay after
// one log line.
int RunWindow(World& world, const WindowOptions& options = {});

// A cursor position (window coordinates, origin top left) as a screen point of the
// engine: framebuffer pixels, origin bottom left, y up.
glm::vec2 WindowToScreen(glm::dvec2 cursor, glm::ivec2 windowSize, glm::ivec2 framebufferSize);

// The engine's key for a GLFW key code, if the game knows it.
std::optional<Key> KeyFromGlfw(int glfwKey);

}  // namespace pieces::native
