// The browser build's entry: the program host (app/host.h) driven by the page — one WebGL2
// canvas, Pointer Events as the pointer, Web Audio, localStorage preferences, and a frame
// for each of the page's animation frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <string>

#include "app/host.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/register_games.h"
#include "platform/gl/renderer.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_haptics.h"
#include "platform/web/web_log.h"
#include "platform/web/web_prefs.h"

namespace {

struct App {
  pieces::Host host;
  pieces::World& world = host.world();
  pieces::gl::Renderer renderer;
  bool firstFrame = true;
  bool menuOpen = false;  // the level paused under its menu, as the page last heard
};

App* g_app = nullptr;

// The page keeps a history entry for the open menu (platform/web/index.html).
EM_JS(void, JsMenuChanged, (int open), {
  if (Module.onMenu) Module.onMenu(open > 0);
});
// The page's console; installed before anything is made, so no line is lost.
pieces::WebLogSink g_log;

// The page keeps the safe area's insets (canvas pixels: left, bottom, right, top) up to date
// as the canvas changes size; they are read when it does.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
void ReadSafeInsets(pieces::World& world) {
  for (int i = 0; i < 4; ++i)
    world.safeInsets[i] = static_cast<float>(EM_ASM_DOUBLE(
        { return (window.piecesSafeInsets && window.piecesSafeInsets[$0]) || 0; }, i));
}
#pragma clang diagnostic pop

void Frame() {
  App& app = *g_app;
  int width = 0, height = 0;
  emscripten_get_canvas_element_size("#canvas", &width, &height);
  const glm::vec2 size(static_cast<float>(width), static_cast<float>(height));
  if (size != app.world.screenSize || app.firstFrame) ReadSafeInsets(app.world);
  app.world.screenSize = size;
  app.host.Frame(emscripten_get_now() / 1000.0);
  app.renderer.Render(app.world, width, height);
  // The page keeps a history entry for the open menu, so that the back gesture closes it.
  if (app.world.paused() != app.menuOpen) {
    app.menuOpen = app.world.paused();
    JsMenuChanged(app.menuOpen ? 1 : 0);
  }
  if (app.firstFrame) {
    app.firstFrame = false;
    EM_ASM({
      if (Module.onFirstFrame) Module.onFirstFrame();
    });
  }
}

}  // namespace

extern "C" {

// kind: 0 down, 1 move, 2 up; x, y in canvas pixels with the origin at the bottom left.
EMSCRIPTEN_KEEPALIVE void pieces_pointer(int kind, float x, float y) {
  if (!g_app) return;
  pieces::Input& input = g_app->world.input();
  const glm::vec2 p(x, y);
  if (kind == 0)
    input.QueuePointerDown(p);
  else if (kind == 1)
    input.QueuePointerMove(p);
  else
    input.QueuePointerUp(p);
}

EMSCRIPTEN_KEEPALIVE void pieces_key(const char* name) {
  if (!g_app) return;
  if (auto key = pieces::KeyFromName(name)) g_app->world.input().QueueKeyDown(*key);
}

// For tests and tools: the active scene's build index.
EMSCRIPTEN_KEEPALIVE int pieces_scene_index() {
  return g_app ? g_app->world.ActiveSceneIndex() : -1;
}

// For tests: whether the game plays sounds (the player's sound setting as it took effect).
EMSCRIPTEN_KEEPALIVE int pieces_sound_on() {
  return g_app && g_app->world.soundOn ? 1 : 0;
}

// For tests: the canvas point (origin top left, as the page sees it) of an object found by
// path or name in the active scene, written to out[0..1]; 0 when there is no such object.
EMSCRIPTEN_KEEPALIVE int pieces_locate(const char* path, float* out) {
  if (!g_app) return 0;
  pieces::Scene& scene = g_app->world.scene();
  pieces::GameObject* object = scene.FindPath(path);
  if (!object) object = scene.FindByName(path);
  if (!object || !object->activeInHierarchy()) return 0;
  glm::vec2 p;
  if (const auto* rect = object->GetComponent<pieces::RectTransform>()) {
    p = rect->ScreenRect().Center();  // a UI element: the middle of its rectangle
  } else if (pieces::Camera* camera = pieces::Camera::Main(g_app->world)) {
    p = glm::vec2(camera->WorldToScreenPoint(object->transform().Position()));
  } else {
    return 0;
  }
  out[0] = p.x;
  out[1] = g_app->world.screenSize.y - p.y;
  return 1;
}

}  // extern "C"

int main() {
  pieces::Log::AddSink(&g_log);
  pieces::RegisterGameComponents();
  g_app = new App();
  App& app = *g_app;
  // The WebGL context and the renderer first: the renderer sends its shader programs to
  // the GPU as it starts, and they build there while the content is opened and the first
  // scene loads.
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // Phones' browsers, and software WebGL, keep a steady frame rate without multisampling.
  attributes.antialias = false;
  attributes.alpha = false;
  // Everything the renderer uses is core WebGL2; turning on every extension takes time.
  attributes.enableExtensionsByDefault = false;
  const auto context = emscripten_webgl_create_context("#canvas", &attributes);
  if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    pieces::Log::Error("WebGL2 is not available in this browser");
    return 1;
  }
  pieces::gl::RendererOptions options;
  options.contentDir = "/content";
  options.shadowMapSize = 512;
  // Software WebGL's one-time work for each kind of draw then overlaps with the content load.
  options.primeFirstFrame = true;
  if (!app.renderer.Init(options)) {
    pieces::Log::Error("The renderer could not start");
    return 1;
  }
  app.host.OpenContent("/content");
  pieces::Backends backends;
  backends.prefs = std::make_unique<pieces::WebPrefs>();
  backends.audio = std::make_unique<pieces::WebAudio>();
  backends.haptics = std::make_unique<pieces::WebHaptics>();
  app.host.Plug(std::move(backends));

  app.host.Start();
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}
