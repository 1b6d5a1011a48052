/*
 * Draws a World into offscreen framebuffers through a surfaceless EGL context and hands the frame
 * back as RGBA bytes or a PNG. Init comes first: it takes the process-wide display, makes a
 * context and sets up the renderer, and until it succeeds Render refuses to draw. Render makes
 * that context current, fits the framebuffers to the asked size, draws, and leaves the plain
 * framebuffer bound for RenderToPixels to read. The free functions at the end go through renderers
 * cached by their options.
 */
#include "platform/headless/headless.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/log/log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace pieces::headless {

namespace {

// Matches whole space-separated words, because strstr alone would accept a name that merely begins
// a longer one. Looking for "EGL_a" in "EGL_a_b EGL_a", the first hit is followed by '_' and
// skipped, and the second is followed by the end and accepted.
bool HasExtension(const char* list, const char* name) {
  // EGL gives a null list when it does not support client extensions; that counts as having none.
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)); p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The surfaceless display, initialised once per process (EGL displays are shared anyway).
EGLDisplay SurfacelessDisplay(std::string* why) {
  static EGLDisplay display = EGL_NO_DISPLAY;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failure is remembered too: later calls repeat the stored reason
    // instead of trying again.
    tried = true;
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(client, "EGL_MESA_platform_surfaceless")) {
      failure = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    } else {
      EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                           reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
      EGLint major = 0, minor = 0;
      // The static display is assigned only after eglInitialize succeeds, so callers can take
      // anything but EGL_NO_DISPLAY as initialised.
      if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
        failure = "the surfaceless EGL display cannot be initialised";
      else
        display = d;
    }
  }
  if (display == EGL_NO_DISPLAY && why) *why = failure;
  return display;
}

}  // namespace

glm::vec4 Pixels::At(int x, int y) const {
  if (width <= 0 || height <= 0) return glm::vec4(0.0f);
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  // y counts from the bottom while rows are stored from the top. In a 10x4 picture, x = 2, y = 0
  // lies in stored row 3, so i = (3 * 10 + 2) * 4 = 128. The cast comes first so that the product
  // is not computed in int.
  const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
  return glm::vec4(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.0f;
}

glm::vec4 Pixels::At(glm::vec2 p) const {
  return At(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

// Holds the EGL and GL state behind the public class. A width and height of 0 mean that no
// framebuffers exist.
struct HeadlessRenderer::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  int samples = 1;
  int width = 0, height = 0;
  // Drawn into the multisampled pair when samples > 1, then resolved into the plain pair.
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  std::unique_ptr<gl::Renderer> renderer;
  // Set as the last step of Init; Render tests it before touching the renderer.
  bool ready = false;

  bool Resize(int w, int h);
  void Release();
};

HeadlessRenderer::HeadlessRenderer() : impl_(std::make_unique<Impl>()) {}

HeadlessRenderer::~HeadlessRenderer() {
  // Tests the context rather than ready, since Init can fail after making one. The display is not
  // terminated, because SurfacelessDisplay shares it with the other renderers of the process.
  if (impl_->context != EGL_NO_CONTEXT) {
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context);
    impl_->renderer.reset();  // its GL objects go while their context is current
    impl_->Release();
    // EGL puts off destroying a context that is still current, so it is unbound first.
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(impl_->display, impl_->context);
  }
}

// Needs the context current. GL ignores the name 0 when deleting, so this also serves a half-built
// set or none at all. Clearing the size makes the next Resize build again instead of matching the
// old one.
void HeadlessRenderer::Impl::Release() {
  const GLuint fbos[] = {msFbo, fbo};
  glDeleteFramebuffers(2, fbos);
  const GLuint rbs[] = {msColor, msDepth, color, depth};
  glDeleteRenderbuffers(4, rbs);
  msFbo = msColor = msDepth = fbo = color = depth = 0;
  width = height = 0;
}

// Keeps the framebuffers while the size stays the same and otherwise rebuilds them. The new size
// is recorded only on success, so after a failure the next call tries again.
bool HeadlessRenderer::Impl::Resize(int w, int h) {
  if (w == width && h == height) return true;
  Release();
  auto make = [](GLuint& fb, GLuint& c, GLuint& d, int s, int w, int h) {
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(1, &c);
    glBindRenderbuffer(GL_RENDERBUFFER, c);
    // With s = 0 this allocates ordinary single-sampled storage, which lets one helper build both
    // pairs.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c);
    glGenRenderbuffers(1, &d);
    glBindRenderbuffer(GL_RENDERBUFFER, d);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  };
  bool ok = make(fbo, color, depth, 0, w, h);
  // The plain pair is needed even when multisampling, as the target of the resolve.
  if (ok && samples > 1) ok = make(msFbo, msColor, msDepth, samples, w, h);
  if (!ok) {
    Log::Error("The offscreen framebuffer of " + std::to_string(w) + "x" + std::to_string(h) +
               " is incomplete");
    Release();
    return false;
  }
  width = w;
  height = h;
  return true;
}

// Initialises the display on the first call and goes no further: no context is made.
bool Available(std::string* why) {
  return SurfacelessDisplay(why) != EGL_NO_DISPLAY;
}

// Each step depends on the one before, and the first that fails fills why and returns with ready
// still false.
bool HeadlessRenderer::Init(const gl::RendererOptions& options, int samples, std::string* why) {
  Impl& m = *impl_;
  std::string reason;
  m.display = SurfacelessDisplay(&reason);
  if (m.display == EGL_NO_DISPLAY) {
    if (why) *why = reason;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    if (why) *why = "EGL cannot bind the OpenGL ES API";
    return false;
  }
  // No surface is ever made: any surface type will do (the default asks for windows).
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(m.display, configAttributes, &config, 1, &count) || count < 1) {
    if (why) *why = "EGL offers no OpenGL ES 3 configuration";
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                      EGL_NONE};
  m.context = eglCreateContext(m.display, config, EGL_NO_CONTEXT, contextAttributes);
  // With no surface there is no default framebuffer to draw on, so drawing has to go to the
  // framebuffers made by Resize.
  if (m.context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(m.display, EGL_NO_SURFACE, EGL_NO_SURFACE, m.context)) {
    if (why) *why = "no OpenGL ES 3.0 context without a surface";
    return false;
  }
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The limit can be read only now that a context is current. Asking for 16 where the limit is 8
  // gives 8; asking for 0 gives 1, which means the plain framebuffer alone.
  m.samples = std::clamp(samples, 1, std::max(1, maxSamples));
  m.renderer = std::make_unique<gl::Renderer>();
  if (!m.renderer->Init(options)) {
    if (why) *why = "the renderer could not be set up (see the log)";
    return false;
  }
  m.ready = true;
  return true;
}

// Init creates the renderer, so call this only after Init has succeeded.
gl::Renderer& HeadlessRenderer::renderer() {
  return *impl_->renderer;
}

bool HeadlessRenderer::Render(World& world, int width, int height) {
  Impl& m = *impl_;
  if (!m.ready || width <= 0 || height <= 0) return false;
  // Another HeadlessRenderer may have made its own context current since the last frame.
  eglMakeCurrent(m.display, EGL_NO_SURFACE, EGL_NO_SURFACE, m.context);
  if (!m.Resize(width, height)) return false;
  world.screenSize = glm::vec2(static_cast<float>(width), static_cast<float>(height));
  glBindFramebuffer(GL_FRAMEBUFFER, m.samples > 1 ? m.msFbo : m.fbo);
  m.renderer->Render(world, width, height);
  // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved into the
  // plain one. OpenGL ES requires equal source and target rectangles for this. Only colour is
  // copied; depth is not read back.
  if (m.samples > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m.fbo);
  glFinish();
  return true;
}

bool HeadlessRenderer::RenderToPixels(World& world, int width, int height, Pixels& out) {
  if (!Render(world, width, height)) return false;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Rows are packed without padding, to match the width * 4 stride used below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // GL reads the bottom row first; pictures are stored from the top.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> row(stride);
  // Swaps rows in pairs from the outside in. With height 5, rows 0 and 4 change places, then 1 and
  // 3, and the middle row stays.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = out.rgba.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* b = out.rgba.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    std::copy_n(a, stride, row.data());
    std::copy_n(b, stride, a);
    std::copy_n(row.data(), stride, b);
  }
  return true;
}

// An empty picture is refused before stb is called. The stride passed is width * 4, so the rows
// must be tightly packed.
bool WritePng(const Pixels& pixels, const std::string& path) {
  if (pixels.width <= 0 || pixels.height <= 0 ||
      !stbi_write_png(path.c_str(), pixels.width, pixels.height, 4, pixels.rgba.data(),
                      pixels.width * 4)) {
    Log::Error("The picture \"" + path + "\" cannot be written");
    return false;
  }
  return true;
}

namespace {
HeadlessRenderer* Shared(const gl::RendererOptions& options) {
  // One renderer for each set of options asked for, each made once and never torn down:
  // Mesa's own exit handlers may already have run by the time static objects are destroyed.
  static std::vector<std::pair<gl::RendererOptions, HeadlessRenderer*>> shared;
  for (const auto& [made, renderer] : shared)
    if (made == options) return renderer;
  auto* r = new HeadlessRenderer();
  std::string why;
  if (!r->Init(options, 4, &why)) {
    Log::Error("Headless rendering is not available: " + why);
    delete r;
    r = nullptr;
  }
  // A failed set-up is stored as null, so later calls with the same options fail at once without
  // logging again.
  shared.emplace_back(options, r);
  return r;
}
}  // namespace

bool RenderToPixels(World& world, int width, int height, Pixels& out,
                    const gl::RendererOptions& options) {
  HeadlessRenderer* r = Shared(options);
  return r && r->RenderToPixels(world, width, height, out);
}

bool RenderToPng(World& world, int width, int height, const std::string& path,
                 const gl::RendererOptions& options) {
  Pixels pixels;
  // Nothing is written when the drawing fails.
  return RenderToPixels(world, width, height, pixels, options) && WritePng(pixels, path);
}

}  // namespace pieces::headless
