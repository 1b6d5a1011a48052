// The one renderer of every frontend (window, headless, browser): GLES 3.0 with
// "#version 300 es" shaders, drawing the active scene of a World into the framebuffer that
// is bound when Render is called.
//
// What it draws, in order: the main camera's background; every enabled MeshRenderer on an
// object active in the hierarchy, lit by a key light with soft shadows and a sky/ground
// ambient, with a colour-blind marker on the face of each piece whose material has one while
// the player's setting (kColourBlindMarkersKey) is on; LineRenderers as camera-facing ribbons;
// particle bursts of ParticleEffects; then each Canvas (by sortingOrder) as a screen overlay:
// Images, Sliders and Texts in hierarchy order, faded by their CanvasGroups.
#pragma once

#include <memory>
#include <string>

namespace pieces {
class World;
}

namespace pieces::gl {

struct RendererOptions {
  // The font of Texts that name none. Empty: content/fonts/DejaVuSans.ttf under contentDir.
  std::string fontPath;
  // Where Image sprites and Text fonts are found. Empty: "content" in the working folder,
  // then the source tree's content folder (native builds).
  std::string contentDir;
  // Side of the shadow map in texels; 0 draws no shadows.
  int shadowMapSize = 512;
  // Keep the shadows of casters that stand still in a map of their own, so a frame with a
  // piece in motion draws only the moving casters' shadows. false draws every caster's
  // shadow again whenever one moves (the same picture, slower: the reference to check and
  // measure the cache against).
  bool cacheStillShadows = true;
  // Draw the screen-space overlay (false: the scene alone, as the game picker's pictures
  // of the games show it).
  bool drawUi = true;
  // At start-up, draw each kind of draw a first frame makes once, off the screen. Software
  // WebGL prepares the code for each combination of program, formats and settings the first
  // time a frame that uses it is carried out; drawn at start-up (and sent off at once), that
  // work overlaps with loading the content and the first scene instead of delaying the first
  // frame. A GPU has no such cost, so native frontends leave this off.
  bool primeFirstFrame = false;

  bool operator==(const RendererOptions&) const = default;
};

// What the last frame drew, for benchmarks and tests.
struct FrameStats {
  int meshes = 0;
  int drawCalls = 0;
  int lines = 0;
  int particles = 0;
  int uiQuads = 0;
  int markers = 0;  // colour-blind markers (pieces drawn with one)
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GLES 3.0 context, which must stay current for every later call and
  // outlive the renderer. Shader programs build in the background: one that fails says why
  // in the log when a frame first needs it, and what it would draw is left out. A missing
  // font is not fatal either: text is then not drawn, with one warning.
  bool Init(const RendererOptions& options = {});
  // Draws the world's active scene at fbWidth by fbHeight pixels. Cameras and UI measure
  // the screen by world.screenSize, which frontends keep equal to the framebuffer size.
  void Render(World& world, int fbWidth, int fbHeight);
  const FrameStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pieces::gl
