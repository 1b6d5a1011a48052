// Rendering without a display: an EGL context on Mesa's surfaceless platform draws into
// an offscreen framebuffer (RGBA8 colour, 24-bit depth), read back as pixels or a PNG.
// What `pieces shot` and the screenshot tests use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/renderer.h"

namespace pieces {
class World;
}

namespace pieces::headless {

// Pixels of a frame, rows from the top, four bytes (RGBA) a pixel.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // The colour at a screen point with the origin at the bottom left (the engine's
  // convention), 0..1 a channel; x and y are clamped to the picture.
  glm::vec4 At(int x, int y) const;
  glm::vec4 At(glm::vec2 screenPoint) const;
};

// Whether a headless context can be made here; why says what is missing when not.
bool Available(std::string* why = nullptr);

// Owns the EGL context, the offscreen framebuffer and a renderer. Keep one alive to draw
// many frames (benchmarks, a shot series); the context is current on the creating thread.
class HeadlessRenderer {
 public:
  HeadlessRenderer();
  ~HeadlessRenderer();
  HeadlessRenderer(const HeadlessRenderer&) = delete;
  HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

  // samples > 1 draws multisampled and resolves, for smooth edges in shots.
  bool Init(const gl::RendererOptions& options = {}, int samples = 4, std::string* why = nullptr);
  // Sets world.screenSize to width by height, draws the frame and waits for it to finish.
  bool Render(World& world, int width, int height);
  // Render, then read the frame back.
  bool RenderToPixels(World& world, int width, int height, Pixels& out);
  gl::Renderer& renderer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// PNG through stb_image_write; false with an error line when the file cannot be written.
bool WritePng(const Pixels& pixels, const std::string& path);

// One-call forms over a renderer kept for the whole process, made on first use with that
// call's options (pass contentDir when the content is not ./content), drawing 4x
// multisampled. They set world.screenSize to width by height.
bool RenderToPixels(World& world, int width, int height, Pixels& out,
                    const gl::RendererOptions& options = {});
bool RenderToPng(World& world, int width, int height, const std::string& path,
                 const gl::RendererOptions& options = {});

}  // namespace pieces::headless
