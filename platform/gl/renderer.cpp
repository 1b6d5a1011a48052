#include "platform/gl/renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/markers.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/marker_placement.h"
#include "platform/gl/mesh_builder.h"
#include "platform/gl/particles.h"
#include "platform/gl/shaders.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace pieces::gl {

namespace {

// The look of the lighting. The key light comes from above, a little left and in front of
// a camera that looks along +Z, so shadows fall behind and to the right of objects.
const glm::vec3 kLightDir = glm::normalize(glm::vec3(-0.45f, 1.0f, -0.55f));
const glm::vec3 kKeyColor(0.62f, 0.60f, 0.56f);
const glm::vec3 kSkyColor(0.60f, 0.62f, 0.68f);
const glm::vec3 kGroundColor(0.34f, 0.32f, 0.34f);
const glm::vec4 kNoCameraColor(0.12f, 0.13f, 0.16f, 1.0f);
const glm::vec4 kNoMaterialColor(0.8f, 0.8f, 0.8f, 1.0f);

// The key light is a broad source: its shadow softens with the gap between a caster and
// what it falls on, and far from the caster the sky's light fills it in. Gaps in world
// units along the light, for a surface the light meets head-on: up to the first a shadow
// is full, past the second it is gone. Both shrink with the cosine of the light's
// incidence: where the light grazes a surface, the soft edge spreads over more of it. A
// piece's shadow on what it stands on stays whole, a bolt's on the table it stands on
// fades towards its tip, and a deep shelf's shadow on the wall (which the light grazes)
// stays a band under the shelf instead of darkening the wall down to the next shelf.
constexpr float kShadowFadeStart = 0.75f;
constexpr float kShadowFadeEnd = 3.75f;
// Frames a caster must keep still before its shadow joins the map of still casters: a
// piece that pauses for a frame mid-move stays with the moving ones.
constexpr int kSettleFrames = 4;

// A shader program in two steps: Start asks for the compile and link, Finish reads the
// result. WebGL answers status queries only once the GPU process has done the work, so
// asking later lets that work overlap with ours (building meshes, loading the scene).
struct Program {
  GLuint id = 0, vs = 0, fs = 0;
  enum State { kNone, kPending, kReady, kFailed } state = kNone;
  bool prepared = false;  // built by the page, which has drawn with it (TakePreparedProgram)
};

#ifdef __EMSCRIPTEN__
// A program the page built from the same two sources while this program was still on the
// way (index.html, primeGpu), taken over as one of the GL layer's own: its GL name, or 0
// when the page has none. Software WebGL keeps the code it built for a program's draws
// with that program, so the renderer's draws find it built only with the page's program.
// The fields set are those glCreateProgram and glLinkProgram give a program of their own.
// clang-format off
EM_JS(GLuint, TakePreparedProgram, (const char* vertex, const char* fragment), {
  var prepared = Module.piecesPrograms;
  if (!prepared) return 0;
  var v = UTF8ToString(vertex), f = UTF8ToString(fragment);
  for (var i = 0; i < prepared.length; ++i) {
    if (prepared[i].vertex !== v || prepared[i].fragment !== f) continue;
    var program = prepared.splice(i, 1)[0].program;
    var id = GL.getNewId(GL.programs);
    program.name = id;
    program.maxUniformLength = program.maxAttributeLength = program.maxUniformBlockNameLength = 0;
    program.uniformIdCounter = 1;
    program.uniformLocsById = 0;
    program.uniformSizeAndIdsByName = {};
    GL.programs[id] = program;
    return id;
  }
  return 0;
});
// clang-format on
#endif

void Start(Program& p, const std::string& vertex, const std::string& fragment) {
#ifdef __EMSCRIPTEN__
  if (const GLuint id = TakePreparedProgram(vertex.c_str(), fragment.c_str())) {
    p.id = id;
    p.state = Program::kPending;
    p.prepared = true;
    return;
  }
#endif
  auto compile = [](GLenum type, const std::string& source) {
    const GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
  };
  p.vs = compile(GL_VERTEX_SHADER, vertex);
  p.fs = compile(GL_FRAGMENT_SHADER, fragment);
  p.id = glCreateProgram();
  glAttachShader(p.id, p.vs);
  glAttachShader(p.id, p.fs);
  glLinkProgram(p.id);
  p.state = Program::kPending;
}

// True when the program linked; otherwise the compiler's or linker's complaint is logged.
bool Finish(Program& p) {
  if (p.state != Program::kPending) return p.state == Program::kReady;
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    for (const GLuint s : {p.vs, p.fs}) {
      if (!s) continue;  // a program the page built: its shaders are not ours
      GLint compiled = 0;
      glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
      if (compiled) continue;
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      Log::Error(std::string("A shader does not compile: ") + log);
    }
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    Log::Error(std::string("A shader program does not link: ") + log);
    glDeleteProgram(p.id);
    p.id = 0;
  }
  glDeleteShader(p.vs);
  glDeleteShader(p.fs);
  p.vs = p.fs = 0;
  p.state = ok ? Program::kReady : Program::kFailed;
  return ok != 0;
}

const void* Offset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes);
}

// Per-instance data of a mesh draw.
struct MeshInstance {
  glm::mat4 model;
  glm::vec3 normal[3];  // the inverse transpose of the model's upper 3x3, column by column
  glm::vec4 color;
};
static_assert(sizeof(MeshInstance) == 29 * sizeof(float));

// Per-instance data of a colour-blind marker, in a buffer of its own beside the instances
// (only frames that draw markers fill it): the marker's centre and shape, and its axes over
// its radius (the out axis also over the depth that counts as on the face).
struct MarkerInstance {
  glm::vec4 centre;
  glm::vec4 right;
  glm::vec4 up;
  glm::vec4 out;
};

struct DrawItem {
  const void* source;  // the renderer drawn
  int mesh;
  bool faded;   // casts no shadow (a backdrop, the ground, something faint): see kLitFaded
  bool marked;  // carries a colour-blind marker this frame: drawn by a MARKERS program
  float depth;  // along the camera's forward axis
  MeshInstance instance;
  MarkerInstance marker;
};

struct UiVertex {
  glm::vec2 position;
  glm::vec2 local;
  glm::vec2 uv;
  glm::vec4 shape;
  glm::vec4 color;
};

struct ParticleInstance {
  glm::vec4 positionSize;
  glm::vec4 color;
  glm::vec4 params;
};

struct FontEntry {
  FontAtlas atlas;
  GLuint texture = 0;
};

enum UiMode { kUiRect = 0, kUiText = 1, kUiImage = 2 };

}  // namespace

struct Renderer::Impl {
  RendererOptions options;
  bool ready = false;
  FrameStats stats;

  // Programs and their uniforms. Init starts those a first frame needs; the others are
  // started after it, one a frame, unless a frame needs one sooner.
  // kLitFaded: shadowed, and the shadow fades with the gap to its caster. Only what casts no
  // shadow itself needs that (a caster's own far side is never in front of it, so its gap
  // stays below the fade), and the extra look-up would cost every pixel of the others.
  // The Marked kinds are the same three that also draw colour-blind markers.
  enum ProgramKind {
    kLit,
    kLitShadowed,
    kLitFaded,
    kLitMarked,
    kLitShadowedMarked,
    kLitFadedMarked,
    kShadow,
    kFlat,
    kParticle,
    kUi,
    kProgramCount
  };
  static ProgramKind Marked(ProgramKind kind) {
    return static_cast<ProgramKind>(kind + (kLitMarked - kLit));
  }
  Program programs[kProgramCount];
  // The lit mesh programs.
  struct MeshUniforms {
    GLint viewProj = -1, lightDir = -1, keyColor = -1, skyColor = -1, groundColor = -1, eye = -1,
          viewDir = -1, orthographic = -1, lightViewProj = -1, normalOffset = -1, shadowMap = -1,
          shadowFar = -1, shadowFade = -1;
  } lit[6];  // kLit .. kLitFadedMarked
  GLint shadowViewProj = -1, flatViewProj = -1;
  GLint particleViewProj = -1, particleRight = -1, particleUp = -1;
  GLint uiScreen = -1, uiAtlas = -1, uiImage = -1;

  // Built-in meshes: one vertex buffer, one index buffer, a range per mesh.
  // The lit pass reads every instance attribute; the shadow pass has a vertex array of its
  // own that enables only what its program reads. WebGL refuses a draw while any enabled
  // attribute has no buffer, whether the program reads it or not.
  GLuint meshVao = 0, shadowVao = 0, meshVbo = 0, meshIbo = 0, instanceVbo = 0;
  // Marked pieces: the lit pass's attributes and the markers' own, from markerVbo.
  GLuint markerVao = 0, markerVbo = 0;
  bool markers = false;  // this frame draws colour-blind markers
  struct Range {
    std::size_t firstIndex;
    GLsizei count;
  };
  std::vector<Range> ranges, shadowRanges;
  std::vector<std::string> meshNames;
  // For each built-in mesh, the one a marked piece is drawn with instead (after the
  // built-in ones, under the same name), or -1 for the mesh itself.
  std::vector<int> markedMeshes;

  // Shadow maps, in pairs drawn from the same casters: the depth nearest the light, compared
  // in the sampler and filtered 2x2 by the hardware (is this point in shadow?), and the
  // depth farthest from it, backdrops left out (how far back is the caster nearest to a
  // backdrop point?), which fades the shadow. Pair 0 is what frames sample. With the cache
  // of still casters on, pair 1 holds the casters that have kept still; while something
  // moves, pair 0 is pair 1 copied with the moving casters drawn over it, and while nothing
  // does, frames sample pair 1 itself. Either way each texel is the nearest (farthest)
  // caster's depth, the same as drawing every caster into one pair.
  struct ShadowMap {
    GLuint fbo = 0, texture = 0;
  };
  struct ShadowPair {
    ShadowMap nearest, farthest;
  };
  ShadowPair shadowMaps[2];
  int shadowSize = 0;
  bool cacheStill = false;
  // A caster of this frame: its renderer (to follow it across frames), mesh and place.
  struct Caster {
    const void* id;
    int mesh;
    bool backdrop;
    glm::mat4 model;
  };
  std::vector<Caster> casters, stillCasters, movingCasters;
  std::vector<glm::mat4> casterModels;
  std::vector<bool> backdrops;  // per item: far bigger than the rest, left out of the fit
  struct CasterTrack {
    glm::mat4 model;
    int mesh;
    int stillFrames;
    unsigned seen;
  };
  std::unordered_map<const void*, CasterTrack> casterTracks;
  unsigned shadowFrame = 0;
  // What a map was last drawn from, so a frame that would draw the same reuses it.
  struct ShadowContent {
    bool valid = false;
    glm::mat4 lightViewProj{1.0f};
    std::vector<int> meshes;
    std::vector<bool> backdrops;
    std::vector<glm::mat4> models;
    unsigned stillVersion = 0;  // map 0 over map 1: the version of map 1 it was copied from
    glm::ivec4 texels{0};       // map 0 over map 1: the texels its own casters may cover
    bool Matches(const glm::mat4& viewProj, const std::vector<Caster>& list,
                 unsigned version) const;
    void Set(const glm::mat4& viewProj, const std::vector<Caster>& list, unsigned version);
  };
  ShadowContent shadowContent[2];
  unsigned stillVersion = 0;
  glm::mat4 shadowViewProjValue{1.0f};

  GLuint flatVao = 0, flatVbo = 0;
  GLuint particleVao = 0, particleQuadVbo = 0, particleInstanceVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint whiteTexture = 0;
  int frames = 0;

  std::map<std::string, std::unique_ptr<FontEntry>, std::less<>> fonts;
  std::string defaultFontPath;
  std::map<std::string, GLuint, std::less<>> sprites;  // 0: could not be loaded (said once)
  ParticleSystem particles;

  // Scratch space kept between frames.
  std::vector<DrawItem> items;
  std::vector<MeshInstance> instances;
  std::vector<MarkerInstance> markerInstances;
  std::vector<glm::vec3> flatPositions;
  std::vector<float> flatData;
  std::vector<ParticleInstance> particleData;
  std::vector<UiVertex> ui;
  struct UiBatch {
    GLuint texture;
    std::size_t first, count;
  };
  std::vector<UiBatch> uiBatches;
  std::vector<GlyphQuad> glyphs;

  bool Init();
  void StartProgram(ProgramKind kind);
  bool Ready(ProgramKind kind);
  void WarmUp();
  void Prime();
  void BuildMeshes();
  int MeshIndex(const Mesh* mesh);
  std::string ContentPath(const std::string& relative) const;
  FontEntry* FontFor(const Font* font);
  void UploadGlyphs(FontEntry& font);
  GLuint SpriteTexture(const std::string& sprite);

  void Render(World& world, int width, int height);
  void CollectMeshes(World& world, const glm::mat4& view, const Camera& camera);
  void FitLight(glm::mat4& lightViewProj, float& texelWorld, float& depthRange);
  glm::ivec4 CasterTexels(const std::vector<Caster>& list) const;
  void DrawCasters(const ShadowPair& target, const std::vector<Caster>& list,
                   const ShadowPair* over, const glm::ivec4* overOnly = nullptr);
  const ShadowPair* RenderShadowMap(glm::mat4& lightViewProj, float& texelWorld, float& depthRange);
  // Draws items[from, to) in runs of one mesh, each with the program of kind (its Marked
  // kind for marked items), which use makes current with the frame's uniforms.
  void DrawInstances(std::size_t from, std::size_t to, ProgramKind kind,
                     const std::function<bool(ProgramKind)>& use);
  void DrawLines(World& world, const glm::mat4& viewProj, const Camera& camera);
  void DrawParticles(World& world, const glm::mat4& viewProj, const glm::mat4& view);
  void DrawUi(World& world);
  // scale: screen pixels per unit of the canvas being drawn (Canvas::ScaleFactor).
  void VisitUi(GameObject& object, float alpha, float scale, bool root);
  void PushRect(const Rect& r, float radius, glm::vec4 color, float clipX = 1e9f);
  void PushText(const Text& text, const Rect& r, float alpha, float scale);
  void PushQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec2 localMin,
                glm::vec2 localMax, glm::vec4 shape, glm::vec4 color, GLuint texture);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  Impl& m = *impl_;
  if (!m.ready) return;
  for (Program& p : m.programs) {
    glDeleteProgram(p.id);
    glDeleteShader(p.vs);
    glDeleteShader(p.fs);
  }
  const GLuint buffers[] = {m.meshVbo, m.meshIbo,         m.instanceVbo,         m.markerVbo,
                            m.flatVbo, m.particleQuadVbo, m.particleInstanceVbo, m.uiVbo};
  glDeleteBuffers(static_cast<GLsizei>(std::size(buffers)), buffers);
  const GLuint vaos[] = {m.meshVao, m.shadowVao, m.markerVao, m.flatVao, m.particleVao, m.uiVao};
  glDeleteVertexArrays(static_cast<GLsizei>(std::size(vaos)), vaos);
  for (const Impl::ShadowPair& pair : m.shadowMaps) {
    for (const Impl::ShadowMap* map : {&pair.nearest, &pair.farthest}) {
      glDeleteFramebuffers(1, &map->fbo);
      glDeleteTextures(1, &map->texture);
    }
  }
  glDeleteTextures(1, &m.whiteTexture);
  for (auto& [path, font] : m.fonts) glDeleteTextures(1, &font->texture);
  for (auto& [path, texture] : m.sprites) glDeleteTextures(1, &texture);
}

bool Renderer::Init(const RendererOptions& options) {
  impl_->options = options;
  return impl_->Init();
}

void Renderer::Render(World& world, int fbWidth, int fbHeight) {
  if (impl_->ready && fbWidth > 0 && fbHeight > 0) impl_->Render(world, fbWidth, fbHeight);
}

const FrameStats& Renderer::stats() const {
  return impl_->stats;
}

// ---------------------------------------------------------------------------------------
// Set-up

bool Renderer::Impl::Init() {
  shadowSize = std::max(0, options.shadowMapSize);
  cacheStill = options.cacheStillShadows;
  for (int i = 0; i < (cacheStill ? 2 : 1) && shadowSize > 0; ++i) {
    for (const bool nearest : {true, false}) {
      ShadowMap& map = nearest ? shadowMaps[i].nearest : shadowMaps[i].farthest;
      glGenTextures(1, &map.texture);
      glBindTexture(GL_TEXTURE_2D, map.texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
                   GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
      const GLint filter = nearest ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      if (nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      }
      glGenFramebuffers(1, &map.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Warning("The shadow map framebuffer is incomplete; shadows are off");
        shadowSize = 0;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }

  // The programs of a first frame. Their status is read when first used, so the GPU
  // compiles them while meshes are built and the scene loads.
  StartProgram(kUi);
  StartProgram(shadowSize > 0 ? kLitShadowed : kLit);
  if (shadowSize > 0) StartProgram(kLitFaded);
  if (shadowSize > 0) StartProgram(kShadow);

  BuildMeshes();

  // Line ribbons: position + colour, rebuilt every frame.
  glGenVertexArrays(1, &flatVao);
  glGenBuffers(1, &flatVbo);
  glBindVertexArray(flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), Offset(3 * sizeof(float)));

  // Particles: one quad, instanced.
  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleQuadVbo);
  glGenBuffers(1, &particleInstanceVbo);
  glBindVertexArray(particleVao);
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                           -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, particleQuadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, Offset(0));
  glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(1 + i);
    glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          Offset(i * sizeof(glm::vec4)));
    glVertexAttribDivisor(1 + i, 1);
  }

  // The overlay.
  glGenVertexArrays(1, &uiVao);
  glGenBuffers(1, &uiVbo);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  const std::pair<GLint, std::size_t> uiAttributes[] = {{2, offsetof(UiVertex, position)},
                                                        {2, offsetof(UiVertex, local)},
                                                        {2, offsetof(UiVertex, uv)},
                                                        {4, offsetof(UiVertex, shape)},
                                                        {4, offsetof(UiVertex, color)}};
  for (GLuint i = 0; i < 5; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, uiAttributes[i].first, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          Offset(uiAttributes[i].second));
  }
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // The prime before the font: the font's file is read and its atlas made while the GPU
  // does the prime's work.
  if (options.primeFirstFrame) Prime();
  defaultFontPath =
      options.fontPath.empty() ? ContentPath("fonts/DejaVuSans.ttf") : options.fontPath;
  if (!FontFor(nullptr)) Log::Warning("No font could be loaded; text is not drawn");
  ready = true;
  return true;
}

// One small draw of each kind a first frame makes (RendererOptions::primeFirstFrame), with
// the same programs, vertex layouts, texture formats and depth, cull and blend settings:
// the shadow maps drawn and copied as a frame does it (every frame clears or overwrites the
// maps before it draws into them, so nothing of this is ever seen), the lit programs and the
// overlay into a small framebuffer of the screen's formats, which is then deleted.
void Renderer::Impl::Prime() {
  if (meshNames.empty()) return;
  const bool shadows = shadowSize > 0;
  const ProgramKind plain = shadows ? kLitShadowed : kLit, faded = shadows ? kLitFaded : kLit;
  // The browser's page makes these same draws with these same programs before the program
  // starts (index.html, primeGpu): then nothing is left to do here.
  bool drawnByPage = true;
  for (const ProgramKind kind : {kShadow, plain, faded, kUi})
    if (kind != kShadow || shadows) drawnByPage = drawnByPage && programs[kind].prepared;
  if (drawnByPage) return;
  // Every program's link is waited for before the first draw: each wait for the GPU also
  // waits for the draws sent before it, and those are the slow part.
  for (const ProgramKind kind : {kShadow, plain, faded, kUi})
    if (kind != kShadow || shadows) Ready(kind);
  const glm::mat4 identity(1.0f);
  if (shadows && Ready(kShadow)) {
    shadowViewProjValue = identity;
    const std::vector<Caster> one = {{nullptr, 0, false, identity}};
    DrawCasters(shadowMaps[0], one, nullptr);
    if (cacheStill) DrawCasters(shadowMaps[1], one, &shadowMaps[0]);
  }

  constexpr GLsizei kSize = 16;
  GLuint fbo = 0, buffers[2] = {};
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenRenderbuffers(2, buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  // The screen's formats: colour without alpha (the browser's canvas has none), depth.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kSize, kSize);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            buffers[1]);
  glViewport(0, 0, kSize, kSize);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The scene's passes, as Render makes them.
  DrawItem item{};
  item.mesh = 0;
  item.instance.model = identity;
  for (int c = 0; c < 3; ++c) item.instance.normal[c] = identity[c];
  item.instance.color = glm::vec4(1.0f);
  items.assign(1, item);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof item.instance, &item.instance, GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowMaps[0].farthest.texture : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowMaps[0].nearest.texture : 0);
  auto use = [&](ProgramKind kind) {
    if (!Ready(kind)) return false;
    const MeshUniforms& mu = lit[kind];
    glUseProgram(programs[kind].id);
    glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(mu.lightViewProj, 1, GL_FALSE, glm::value_ptr(identity));
    glUniform1i(mu.shadowMap, 0);
    glUniform1i(mu.shadowFar, 2);
    return true;
  };
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  DrawInstances(0, 1, plain, use);
  DrawInstances(0, 1, faded, use);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  DrawInstances(0, 1, faded, use);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  items.clear();

  // The overlay, as DrawUi makes it: rectangles, then text on the font's atlas.
  glDisable(GL_DEPTH_TEST);
  if (Ready(kUi)) {
    glUseProgram(programs[kUi].id);
    glUniform2f(uiScreen, static_cast<float>(kSize), static_cast<float>(kSize));
    glUniform1i(uiAtlas, 0);
    glUniform1i(uiImage, 1);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    UiVertex corners[3] = {};
    corners[1].position = glm::vec2(kSize, 0.0f);
    corners[2].position = glm::vec2(0.0f, kSize);
    for (UiVertex& v : corners) v.color = glm::vec4(1.0f);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Text samples a one-channel atlas: a texture of its format and filtering stands in
    // for it, as the font is loaded after this.
    GLuint atlas = 0;
    const unsigned char texel = 0;
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &texel);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    for (const GLuint texture : {whiteTexture, atlas}) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, texture);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, whiteTexture);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &atlas);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);

  // Sent to the GPU now rather than with the first frame: a flush waits for the end of the
  // framebuffer's pass, which the clear of another framebuffer brings.
  glFlush();
  GLuint end = 0, endBuffer = 0;
  glGenFramebuffers(1, &end);
  glBindFramebuffer(GL_FRAMEBUFFER, end);
  glGenRenderbuffers(1, &endBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, endBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, endBuffer);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glDeleteFramebuffers(1, &end);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &endBuffer);
  glDeleteRenderbuffers(2, buffers);
}

void Renderer::Impl::StartProgram(ProgramKind kind) {
  switch (kind) {
    case kLit:
    case kLitShadowed:
    case kLitFaded:
    case kLitMarked:
    case kLitShadowedMarked:
    case kLitFadedMarked: {
      const bool marked = kind >= kLitMarked;
      const int base = marked ? kind - kLitMarked : kind;
      const std::string head =
          std::string(shaders::kVersionLine) + (base != kLit ? shaders::kShadowsLine : "") +
          (base == kLitFaded ? shaders::kFadeLine : "") + (marked ? shaders::kMarkersLine : "");
      Start(programs[kind], head + shaders::kMeshVertexBody, head + shaders::kMeshFragmentBody);
      break;
    }
    case kShadow:
      Start(programs[kind], shaders::kShadowVertex, shaders::kShadowFragment);
      break;
    case kFlat:
      Start(programs[kind], shaders::kFlatVertex, shaders::kFlatFragment);
      break;
    case kParticle:
      Start(programs[kind], shaders::kParticleVertex, shaders::kParticleFragment);
      break;
    case kUi:
      Start(programs[kind], shaders::kUiVertex, shaders::kUiFragment);
      break;
    case kProgramCount:
      break;
  }
}

// Makes sure a program is built (starting it now if nothing has yet) and its uniforms are
// known; false when it does not build, and then what it draws is left out.
bool Renderer::Impl::Ready(ProgramKind kind) {
  Program& p = programs[kind];
  if (p.state == Program::kReady) return true;
  if (p.state == Program::kFailed) return false;
  if (p.state == Program::kNone) StartProgram(kind);
  if (!Finish(p)) return false;
  auto u = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
  switch (kind) {
    case kLit:
    case kLitShadowed:
    case kLitFaded:
    case kLitMarked:
    case kLitShadowedMarked:
    case kLitFadedMarked: {
      MeshUniforms& m = lit[kind];
      m.viewProj = u("uViewProj");
      m.lightDir = u("uLightDir");
      m.keyColor = u("uKeyColor");
      m.skyColor = u("uSkyColor");
      m.groundColor = u("uGroundColor");
      m.eye = u("uEye");
      m.viewDir = u("uViewDir");
      m.orthographic = u("uOrthographic");
      m.lightViewProj = u("uLightViewProj");
      m.normalOffset = u("uNormalOffset");
      m.shadowMap = u("uShadowMap");
      m.shadowFar = u("uShadowFar");
      m.shadowFade = u("uShadowFade");
      break;
    }
    case kShadow:
      shadowViewProj = u("uViewProj");
      break;
    case kFlat:
      flatViewProj = u("uViewProj");
      break;
    case kParticle:
      particleViewProj = u("uViewProj");
      particleRight = u("uRight");
      particleUp = u("uUp");
      break;
    case kUi:
      uiScreen = u("uScreen");
      uiAtlas = u("uAtlas");
      uiImage = u("uImage");
      break;
    case kProgramCount:
      break;
  }
  return true;
}

// Work kept out of the first frame, done a little per frame afterwards: the programs no
// frame has needed yet (each read a frame after it was started, when the GPU is done with
// it), then the glyphs no text has asked for yet.
void Renderer::Impl::WarmUp() {
  for (int k = 0; k < kProgramCount; ++k)
    if (programs[k].state == Program::kPending) Ready(static_cast<ProgramKind>(k));
  // The marker programs only while the player has markers on: without them no frame needs
  // one, and a frame that turns them on builds the one it needs.
  for (const ProgramKind k : {kLit, kLitShadowed, kLitFaded, kShadow, kFlat, kParticle, kLitMarked,
                              kLitShadowedMarked, kLitFadedMarked}) {
    const bool shadowed =
        k == kLitShadowed || k == kLitFaded || k == kLitShadowedMarked || k == kLitFadedMarked;
    const bool wanted =
        (shadowSize > 0 || !shadowed) && (markers || k < kLitMarked || k > kLitFadedMarked);
    if (wanted && programs[k].state == Program::kNone) {
      StartProgram(k);
      return;
    }
  }
  for (auto& [path, font] : fonts) {
    if (font->atlas.loaded() && font->atlas.BakeAhead(1)) {
      UploadGlyphs(*font);
      return;
    }
  }
}

void Renderer::Impl::BuildMeshes() {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  auto add = [&](const MeshData& data, std::vector<Range>& to) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    to.push_back({indices.size(), static_cast<GLsizei>(data.indices.size())});
    vertices.insert(vertices.end(), data.vertices.begin(), data.vertices.end());
    // GLES 3.0 has no base vertex: indices point into the shared buffer directly.
    for (std::uint32_t i : data.indices) indices.push_back(base + i);
  };
  for (const char* const* name = Mesh::BuiltinNames(); *name; ++name) {
    meshNames.emplace_back(*name);
    add(BuildMesh(*name), ranges);
    add(BuildShadowMesh(*name), shadowRanges);
  }
  const std::size_t builtins = meshNames.size();
  markedMeshes.assign(builtins, -1);
  for (std::size_t i = 0; i < builtins; ++i) {
    const std::string name = meshNames[i];
    const MeshData marked = BuildMarkedMesh(name);
    if (marked.indices.empty()) continue;
    markedMeshes[i] = static_cast<int>(meshNames.size());
    meshNames.push_back(name);  // MeshIndex finds the plain one first
    add(marked, ranges);
    add(BuildShadowMesh(name), shadowRanges);
  }
  glGenVertexArrays(1, &meshVao);
  glGenBuffers(1, &meshVbo);
  glGenBuffers(1, &meshIbo);
  glGenBuffers(1, &instanceVbo);
  glBindVertexArray(meshVao);
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
               vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(sizeof(glm::vec3)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  // Instance attributes point into the instance buffer from the start (each draw moves
  // them to its run), so none is ever enabled without a buffer.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  for (GLuint i = 2; i <= 9; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribDivisor(i, 1);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), Offset(0));
  }
  // Marked pieces: the same, and the marker attributes from a buffer of their own.
  glGenVertexArrays(1, &markerVao);
  glGenBuffers(1, &markerVbo);
  glBindVertexArray(markerVao);
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(sizeof(glm::vec3)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  for (GLuint i = 2; i <= 9; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribDivisor(i, 1);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), Offset(0));
  }
  glBindBuffer(GL_ARRAY_BUFFER, markerVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(MarkerInstance), nullptr, GL_STREAM_DRAW);
  for (GLuint i = 10; i <= 13; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribDivisor(i, 1);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(MarkerInstance), Offset(0));
  }
  // The shadow pass: positions and the model matrix only.
  glGenVertexArrays(1, &shadowVao);
  glBindVertexArray(shadowVao);
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(0));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  for (GLuint i = 2; i <= 5; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribDivisor(i, 1);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4), Offset(0));
  }
  glBindVertexArray(0);
}

int Renderer::Impl::MeshIndex(const Mesh* mesh) {
  for (std::size_t i = 0; i < meshNames.size(); ++i)
    if (meshNames[i] == mesh->name) return static_cast<int>(i);
  return 0;  // a mesh we cannot build is shown as a cube rather than not at all
}

std::string Renderer::Impl::ContentPath(const std::string& relative) const {
  namespace fs = std::filesystem;
  if (fs::path(relative).is_absolute()) return relative;
  std::vector<std::string> roots;
  if (!options.contentDir.empty()) roots.push_back(options.contentDir);
  roots.emplace_back("content");
#ifdef PIECES_SOURCE_CONTENT_DIR
  roots.emplace_back(PIECES_SOURCE_CONTENT_DIR);
#endif
  std::error_code ec;
  for (const std::string& root : roots) {
    const fs::path p = fs::path(root) / relative;
    if (fs::exists(p, ec)) return p.string();
  }
  if (fs::exists(relative, ec)) return relative;
  return (fs::path(roots.front()) / relative).string();
}

FontEntry* Renderer::Impl::FontFor(const Font* font) {
  const std::string path =
      (font && !font->path.empty()) ? ContentPath(font->path) : defaultFontPath;
  auto it = fonts.find(path);
  if (it == fonts.end()) {
    auto entry = std::make_unique<FontEntry>();
    std::string why;
    if (entry->atlas.Load(path, &why)) {
      glGenTextures(1, &entry->texture);
      glBindTexture(GL_TEXTURE_2D, entry->texture);
#ifdef __EMSCRIPTEN__
      // A new atlas is all zeros, which is what WebGL fills a texture with: nothing to send
      // (a megabyte through the browser's GPU channel). Glyphs go up as they are baked.
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, entry->atlas.width(), entry->atlas.height());
#else
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, entry->atlas.width(), entry->atlas.height(), 0, GL_RED,
                   GL_UNSIGNED_BYTE, entry->atlas.pixels().data());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
#endif
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      int first = 0, end = 0;
      entry->atlas.TakeDirtyRows(first, end);  // all of it is on the GPU already
    } else {
      Log::Warning("Font not loaded: " + why);
    }
    it = fonts.emplace(path, std::move(entry)).first;
  }
  if (it->second->atlas.loaded()) return it->second.get();
  // A font that fails falls back to the default one.
  if (path != defaultFontPath) return FontFor(nullptr);
  return nullptr;
}

// Sends the rows of the atlas that new glyphs were baked into.
void Renderer::Impl::UploadGlyphs(FontEntry& font) {
  int first = 0, end = 0;
  if (!font.atlas.TakeDirtyRows(first, end)) return;
  const int width = font.atlas.width();
  glBindTexture(GL_TEXTURE_2D, font.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, end - first, GL_RED, GL_UNSIGNED_BYTE,
                  font.atlas.pixels().data() + static_cast<std::size_t>(first) * width);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

GLuint Renderer::Impl::SpriteTexture(const std::string& sprite) {
  auto it = sprites.find(sprite);
  if (it != sprites.end()) return it->second;
  GLuint texture = 0;
  const std::string path = ContentPath(sprite);
  int w = 0, h = 0, channels = 0;
  if (unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4)) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    stbi_image_free(pixels);
  } else {
    Log::Warning("The picture \"" + path + "\" cannot be loaded; a plain rectangle is drawn");
  }
  sprites.emplace(sprite, texture);
  return texture;
}

// ---------------------------------------------------------------------------------------
// A frame

void Renderer::Impl::Render(World& world, int width, int height) {
  stats = {};
  // Draw into whatever the frontend bound; the shadow pass binds its own framebuffer, so
  // both bindings are put back for the caller (which may read the frame back).
  GLint target = 0, readTarget = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readTarget);

  // The main camera of the games' picking (Camera::Main); without one only the background
  // colour for no camera is drawn.
  Camera* camera = Camera::Main(world);
  // The player's setting, read every frame: turning it on or off shows on the next one.
  markers = world.prefs().GetInt(kColourBlindMarkersKey) != 0;
  glm::mat4 view(1.0f), proj(1.0f);
  if (camera) {
    view = camera->ViewMatrix();
    proj = camera->ProjectionMatrix();
    CollectMeshes(world, view, *camera);
  } else {
    items.clear();
  }

  glm::mat4 lightViewProj(1.0f);
  float texelWorld = 0.0f, depthRange = 1.0f;
  const ShadowPair* shadowMap =
      camera ? RenderShadowMap(lightViewProj, texelWorld, depthRange) : nullptr;
  const bool shadows = shadowMap != nullptr;

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
  glViewport(0, 0, width, height);
  const glm::vec4 bg = camera ? camera->backgroundColor : kNoCameraColor;
  glClearColor(bg.x, bg.y, bg.z, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (camera) {
    const glm::mat4 viewProj = proj * view;
    const Transform& ct = camera->transform();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Our world is left-handed (camera looks down +Z): outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    const glm::vec3 eye = ct.Position(), forward = ct.Forward();
    // Makes a lit program current with this frame's uniforms; false when it does not build.
    auto useLit = [&](ProgramKind kind) {
      if (!Ready(kind)) return false;
      const MeshUniforms& mu = lit[kind];
      glUseProgram(programs[kind].id);
      glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform3fv(mu.lightDir, 1, glm::value_ptr(kLightDir));
      glUniform3fv(mu.keyColor, 1, glm::value_ptr(kKeyColor));
      glUniform3fv(mu.skyColor, 1, glm::value_ptr(kSkyColor));
      glUniform3fv(mu.groundColor, 1, glm::value_ptr(kGroundColor));
      glUniform3fv(mu.eye, 1, glm::value_ptr(eye));
      glUniform3fv(mu.viewDir, 1, glm::value_ptr(forward));
      glUniform1i(mu.orthographic, camera->orthographic ? 1 : 0);
      glUniformMatrix4fv(mu.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
      glUniform1f(mu.normalOffset, texelWorld * 1.5f);
      glUniform2f(mu.shadowFade, kShadowFadeStart / depthRange, kShadowFadeEnd / depthRange);
      glUniform1i(mu.shadowMap, 0);
      glUniform1i(mu.shadowFar, 2);
      return true;
    };
    // The nearest depths on unit 0, the farthest on unit 2 (the overlay uses 0 and 1).
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap->farthest.texture : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap->nearest.texture : 0);

    // Opaque first, grouped by program and mesh; then the see-through ones from back to front.
    const auto firstBlended = std::partition(
        items.begin(), items.end(), [](const DrawItem& d) { return d.instance.color.w >= 0.999f; });
    // Within a program and a mesh, nearest first: what is hidden behind a nearer instance
    // (a stack's lower pieces, whose faces the pieces above cover) then fails the depth
    // test before its pixels are shaded and its markers worked out, which is most of a
    // frame's cost where the shaders run on the CPU.
    std::sort(items.begin(), firstBlended, [](const DrawItem& a, const DrawItem& b) {
      if (a.faded != b.faded) return b.faded;
      if (a.marked != b.marked) return b.marked;
      if (a.mesh != b.mesh) return a.mesh < b.mesh;
      return a.depth < b.depth;
    });
    std::sort(firstBlended, items.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    const auto split = static_cast<std::size_t>(firstBlended - items.begin());
    const auto firstFaded = static_cast<std::size_t>(
        std::find_if(items.begin(), firstBlended, [](const DrawItem& d) { return d.faded; }) -
        items.begin());
    instances.clear();
    for (const DrawItem& d : items) instances.push_back(d.instance);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(MeshInstance)),
                 instances.data(), GL_STREAM_DRAW);
    if (stats.markers > 0) {
      // Beside the instances, item for item, so a run's markers start at its first item.
      markerInstances.clear();
      for (const DrawItem& d : items) markerInstances.push_back(d.marker);
      glBindBuffer(GL_ARRAY_BUFFER, markerVbo);
      glBufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(markerInstances.size() * sizeof(MarkerInstance)),
                   markerInstances.data(), GL_STREAM_DRAW);
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    const ProgramKind plain = shadows ? kLitShadowed : kLit, faded = shadows ? kLitFaded : kLit;
    DrawInstances(0, firstFaded, plain, useLit);
    DrawInstances(firstFaded, split, faded, useLit);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // See-through things keep their back-to-front order, so they all take the fading one.
    DrawInstances(split, items.size(), faded, useLit);
    glDisable(GL_CULL_FACE);
    stats.meshes = static_cast<int>(items.size());

    DrawLines(world, viewProj, *camera);
    DrawParticles(world, viewProj, view);
    glDepthMask(GL_TRUE);
  } else {
    particles.Update(world);  // bursts keep their clock even while nothing is seen
  }

  glDisable(GL_DEPTH_TEST);
  if (options.drawUi) DrawUi(world);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readTarget));
  if (++frames > 1) WarmUp();
}

void Renderer::Impl::CollectMeshes(World& world, const glm::mat4& view, const Camera& camera) {
  items.clear();
  MarkerView eye;
  eye.eye = camera.transform().Position();
  eye.forward = camera.transform().Forward();
  eye.right = glm::vec3(view[0][0], view[1][0], view[2][0]);
  eye.up = glm::vec3(view[0][1], view[1][1], view[2][1]);
  eye.orthographic = camera.orthographic;
  std::vector<MeshRenderer*> renderers;
  world.scene().FindObjectsOfType(renderers);  // active objects only
  for (const MeshRenderer* r : renderers) {
    if (!r->enabled() || !r->mesh) continue;
    DrawItem d;
    d.source = r;
    d.mesh = MeshIndex(r->mesh);
    d.faded = true;
    const glm::mat4& model = r->transform().LocalToWorld();
    const glm::mat3 normal = glm::inverseTranspose(glm::mat3(model));
    d.instance.model = model;
    for (int c = 0; c < 3; ++c) d.instance.normal[c] = normal[c];
    d.instance.color = r->sharedMaterial ? r->sharedMaterial->color : kNoMaterialColor;
    d.depth = (view * model[3]).z;
    d.marked = false;
    d.marker = {};
    if (markers && r->sharedMaterial && r->sharedMaterial->marker != Marker::kNone) {
      if (const std::optional<MarkerPlacement> m = PlaceMarker(r->mesh->name, model, eye)) {
        d.marked = true;
        if (const int drawn = markedMeshes[static_cast<std::size_t>(d.mesh)]; drawn >= 0)
          d.mesh = drawn;
        d.marker.centre =
            glm::vec4(m->centre, static_cast<float>(static_cast<int>(r->sharedMaterial->marker)));
        d.marker.right = glm::vec4(m->right / m->radius, 0.0f);
        d.marker.up = glm::vec4(m->up / m->radius, 0.0f);
        d.marker.out = glm::vec4(m->out / std::max(m->depth, 1e-6f), 0.0f);
        ++stats.markers;
      }
    }
    items.push_back(d);
  }
}

void Renderer::Impl::DrawInstances(std::size_t from, std::size_t to, ProgramKind kind,
                                   const std::function<bool(ProgramKind)>& use) {
  std::size_t i = from;
  int current = -1;     // the program in use
  bool usable = false;  // and whether it built
  while (i < to) {
    std::size_t j = i + 1;
    const bool marked = items[i].marked;
    while (j < to && items[j].mesh == items[i].mesh && items[j].marked == marked) ++j;
    // Blended items keep their back-to-front order: a run only joins neighbours.
    const ProgramKind program = marked ? Marked(kind) : kind;
    if (program != current) {
      current = program;
      usable = use(program);
      glBindVertexArray(marked ? markerVao : meshVao);
    }
    if (!usable) {
      i = j;
      continue;
    }
    if (marked) {
      glBindBuffer(GL_ARRAY_BUFFER, markerVbo);
      for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(10 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MarkerInstance),
                              Offset(i * sizeof(MarkerInstance) + c * sizeof(glm::vec4)));
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const std::size_t base = i * sizeof(MeshInstance);
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                            Offset(base + c * sizeof(glm::vec4)));
    for (GLuint c = 0; c < 3; ++c)
      glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                            Offset(base + offsetof(MeshInstance, normal) + c * sizeof(glm::vec3)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          Offset(base + offsetof(MeshInstance, color)));
    const Range& range = ranges[static_cast<std::size_t>(items[i].mesh)];
    glDrawElementsInstanced(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                            Offset(range.firstIndex * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(j - i));
    ++stats.drawCalls;
    i = j;
  }
}

bool Renderer::Impl::ShadowContent::Matches(const glm::mat4& viewProj,
                                            const std::vector<Caster>& list,
                                            unsigned version) const {
  if (!valid || viewProj != lightViewProj || version != stillVersion ||
      list.size() != meshes.size())
    return false;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].mesh != meshes[i] || list[i].backdrop != backdrops[i] || list[i].model != models[i])
      return false;
  return true;
}

void Renderer::Impl::ShadowContent::Set(const glm::mat4& viewProj, const std::vector<Caster>& list,
                                        unsigned version) {
  valid = true;
  lightViewProj = viewProj;
  stillVersion = version;
  meshes.clear();
  backdrops.clear();
  models.clear();
  for (const Caster& c : list) {
    meshes.push_back(c.mesh);
    backdrops.push_back(c.backdrop);
    models.push_back(c.model);
  }
}

void Renderer::Impl::FitLight(glm::mat4& lightViewProj, float& texelWorld, float& depthRange) {
  // Fit the light's box to the objects that cast: leave out the ground plane and anything
  // far bigger than the rest (a backdrop), or one huge floor would blur every shadow.
  std::vector<float> diagonals;
  std::vector<std::pair<glm::vec3, glm::vec3>> bounds;
  for (const DrawItem& d : items) {
    const Mesh& mesh = *Mesh::Builtin(meshNames[static_cast<std::size_t>(d.mesh)]);
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (int c = 0; c < 8; ++c) {
      const glm::vec3 corner((c & 1) ? mesh.boundsMax.x : mesh.boundsMin.x,
                             (c & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                             (c & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
      const glm::vec3 w = glm::vec3(d.instance.model * glm::vec4(corner, 1.0f));
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    bounds.emplace_back(lo, hi);
    diagonals.push_back(glm::length(hi - lo));
  }
  std::vector<float> sorted = diagonals;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                   sorted.end());
  const float median = sorted[sorted.size() / 2];
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  backdrops.assign(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (meshNames[static_cast<std::size_t>(items[i].mesh)] == "plane") continue;
    if (items.size() > 2 && diagonals[i] > 4.0f * median) {
      backdrops[i] = true;
      continue;
    }
    lo = glm::min(lo, bounds[i].first);
    hi = glm::max(hi, bounds[i].second);
  }
  if (!(lo.x <= hi.x)) {
    for (const auto& [a, b] : bounds) {
      lo = glm::min(lo, a);
      hi = glm::max(hi, b);
    }
  }
  const float radius = std::max(0.5f * glm::length(hi - lo), 0.01f);
  // The light looks along a fixed direction from the origin, and the box's faces are
  // snapped outwards to a grid of a thirty-second of its size (a power of two): a piece
  // moving inside the scene leaves the box, and so every other shadow, exactly as it was.
  const glm::mat4 lightView =
      glm::lookAtLH(glm::vec3(0.0f), -kLightDir, glm::vec3(0.0f, 0.0f, 1.0f));
  glm::vec3 lsMin(INFINITY), lsMax(-INFINITY);
  for (int c = 0; c < 8; ++c) {
    const glm::vec3 corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
    const glm::vec3 p = glm::vec3(lightView * glm::vec4(corner, 1.0f));
    lsMin = glm::min(lsMin, p);
    lsMax = glm::max(lsMax, p);
  }
  const float margin = 0.05f * radius;
  lsMin -= margin;
  lsMax += margin;
  lsMin.z -= radius;
  lsMax.z += radius;
  const float step =
      std::exp2(std::ceil(std::log2(std::max(lsMax.x - lsMin.x, lsMax.y - lsMin.y) / 32.0f)));
  lsMin = glm::floor(lsMin / step) * step;
  lsMax = glm::ceil(lsMax / step) * step;
  const glm::mat4 lightProj = glm::orthoLH_NO(lsMin.x, lsMax.x, lsMin.y, lsMax.y, lsMin.z, lsMax.z);
  lightViewProj = lightProj * lightView;
  texelWorld = std::max(lsMax.x - lsMin.x, lsMax.y - lsMin.y) / static_cast<float>(shadowSize);
  depthRange = lsMax.z - lsMin.z;
}

// The texels of the maps a list of casters may cover (x0, y0, x1, y1), with a margin.
glm::ivec4 Renderer::Impl::CasterTexels(const std::vector<Caster>& list) const {
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (const Caster& c : list) {
    const Mesh& mesh = *Mesh::Builtin(meshNames[static_cast<std::size_t>(c.mesh)]);
    for (int k = 0; k < 8; ++k) {
      const glm::vec3 corner((k & 1) ? mesh.boundsMax.x : mesh.boundsMin.x,
                             (k & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                             (k & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
      const glm::vec2 p(shadowViewProjValue * c.model * glm::vec4(corner, 1.0f));  // w is 1
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
  }
  if (!(lo.x <= hi.x)) return glm::ivec4(0);
  const float size = static_cast<float>(shadowSize);
  const glm::vec2 from = glm::floor((lo * 0.5f + 0.5f) * size) - 2.0f;
  const glm::vec2 to = glm::ceil((hi * 0.5f + 0.5f) * size) + 2.0f;
  return glm::clamp(glm::ivec4(glm::vec4(from, to)), glm::ivec4(0), glm::ivec4(shadowSize));
}

// Draws a list of casters into a pair of maps: over a copy of another pair (or, where the
// target already holds that pair outside a rectangle of texels, over a copy of that
// rectangle), or over cleared maps.
void Renderer::Impl::DrawCasters(const ShadowPair& target, const std::vector<Caster>& list,
                                 const ShadowPair* over, const glm::ivec4* overOnly) {
  casterModels.clear();
  for (const Caster& c : list) casterModels.push_back(c.model);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(casterModels.size() * sizeof(glm::mat4)),
               casterModels.data(), GL_STREAM_DRAW);
  glViewport(0, 0, shadowSize, shadowSize);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);  // thin shapes (quads, planes) must cast from either side
  glUseProgram(programs[kShadow].id);
  glUniformMatrix4fv(shadowViewProj, 1, GL_FALSE, glm::value_ptr(shadowViewProjValue));
  glBindVertexArray(shadowVao);
  for (const bool nearest : {true, false}) {
    const ShadowMap& map = nearest ? target.nearest : target.farthest;
    if (over) {
      const ShadowMap& from = nearest ? over->nearest : over->farthest;
      glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, map.fbo);
      const glm::ivec4 r = overOnly ? *overOnly : glm::ivec4(0, 0, shadowSize, shadowSize);
      if (r.x < r.z && r.y < r.w)
        glBlitFramebuffer(r.x, r.y, r.z, r.w, r.x, r.y, r.z, r.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
      glClearDepthf(nearest ? 1.0f : 0.0f);
      glClear(GL_DEPTH_BUFFER_BIT);
      glClearDepthf(1.0f);
    }
    // The nearest depth is pushed back a little, so a surface does not shadow itself.
    glDepthFunc(nearest ? GL_LEQUAL : GL_GEQUAL);
    if (nearest) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.5f, 3.0f);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    std::size_t i = 0;
    while (i < list.size()) {
      std::size_t j = i + 1;
      while (j < list.size() && list[j].mesh == list[i].mesh &&
             list[j].backdrop == list[i].backdrop)
        ++j;
      if (nearest || !list[i].backdrop) {
        for (GLuint c = 0; c < 4; ++c)
          glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                                Offset(i * sizeof(glm::mat4) + c * sizeof(glm::vec4)));
        const Range& range = shadowRanges[static_cast<std::size_t>(list[i].mesh)];
        glDrawElementsInstanced(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                                Offset(range.firstIndex * sizeof(std::uint32_t)),
                                static_cast<GLsizei>(j - i));
        ++stats.drawCalls;
      }
      i = j;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthFunc(GL_LEQUAL);
}

// Brings the shadow map up to date for this frame's casters, drawing only what changed;
// returns the texture to sample, or 0 for a frame without shadows.
const Renderer::Impl::ShadowPair* Renderer::Impl::RenderShadowMap(glm::mat4& lightViewProj,
                                                                  float& texelWorld,
                                                                  float& depthRange) {
  if (shadowSize <= 0 || items.empty() || !Ready(kShadow)) return nullptr;
  FitLight(lightViewProj, texelWorld, depthRange);
  shadowViewProjValue = lightViewProj;

  // Faint see-through things cast nothing; nor does the ground. Grouped by mesh, so each
  // mesh is one draw.
  casters.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    DrawItem& d = items[i];
    if (d.instance.color.w < 0.5f) continue;
    if (meshNames[static_cast<std::size_t>(d.mesh)] == "plane") continue;
    casters.push_back({d.source, d.mesh, backdrops[i], d.instance.model});
    d.faded = backdrops[i];  // in the map of farthest depths: its own gap stays below the fade
  }
  if (casters.empty()) return nullptr;
  std::stable_sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) {
    return a.mesh != b.mesh ? a.mesh < b.mesh : a.backdrop < b.backdrop;
  });

  if (!cacheStill) {
    if (!shadowContent[0].Matches(lightViewProj, casters, 0)) {
      DrawCasters(shadowMaps[0], casters, nullptr);
      shadowContent[0].Set(lightViewProj, casters, 0);
    }
    return &shadowMaps[0];
  }

  // How long has each caster kept still? One that moved, appeared, or changed its mesh
  // starts again from zero; one no longer drawn is forgotten (and so leaves the still map).
  ++shadowFrame;
  stillCasters.clear();
  movingCasters.clear();
  for (const Caster& c : casters) {
    auto [it, fresh] = casterTracks.try_emplace(c.id, CasterTrack{c.model, c.mesh, 0, shadowFrame});
    CasterTrack& track = it->second;
    if (!fresh) {
      if (track.model == c.model && track.mesh == c.mesh) {
        track.stillFrames = std::min(track.stillFrames + 1, kSettleFrames);
      } else {
        track.model = c.model;
        track.mesh = c.mesh;
        track.stillFrames = 0;
      }
      track.seen = shadowFrame;
    }
    (track.stillFrames >= kSettleFrames ? stillCasters : movingCasters).push_back(c);
  }
  for (auto it = casterTracks.begin(); it != casterTracks.end();)
    it = it->second.seen == shadowFrame ? std::next(it) : casterTracks.erase(it);

  if (!shadowContent[1].Matches(lightViewProj, stillCasters, 0)) {
    DrawCasters(shadowMaps[1], stillCasters, nullptr);
    shadowContent[1].Set(lightViewProj, stillCasters, 0);
    ++stillVersion;
  }
  if (movingCasters.empty()) return &shadowMaps[1];
  ShadowContent& over = shadowContent[0];
  if (!over.Matches(lightViewProj, movingCasters, stillVersion)) {
    // Map 0 differs from map 1 only where last frame's moving casters were: while map 1
    // and the light's box are the same, only those texels are copied back.
    const bool sameStill =
        over.valid && over.lightViewProj == lightViewProj && over.stillVersion == stillVersion;
    const glm::ivec4 previous = over.texels;
    DrawCasters(shadowMaps[0], movingCasters, &shadowMaps[1], sameStill ? &previous : nullptr);
    over.Set(lightViewProj, movingCasters, stillVersion);
    over.texels = CasterTexels(movingCasters);
  }
  return &shadowMaps[0];
}

void Renderer::Impl::DrawLines(World& world, const glm::mat4& viewProj, const Camera& camera) {
  std::vector<LineRenderer*> lines;
  world.scene().FindObjectsOfType(lines);
  flatData.clear();
  const glm::vec3 eye = camera.transform().Position();
  const glm::vec3 forward = camera.transform().Forward();
  auto push = [this](const glm::vec3& p, const glm::vec4& c) {
    flatData.insert(flatData.end(), {p.x, p.y, p.z, c.x, c.y, c.z, c.w});
  };
  for (const LineRenderer* line : lines) {
    if (!line->enabled() || line->positions.size() < 2 || line->width <= 0.0f) continue;
    const auto& pts = line->positions;
    const std::size_t n = pts.size();
    // Each point gets a left and a right edge, across the line and across the view.
    flatPositions.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const glm::vec3 toEye = camera.orthographic ? -forward : glm::normalize(eye - pts[i]);
      const glm::vec3 prev = i > 0 ? pts[i] - pts[i - 1] : glm::vec3(0.0f);
      const glm::vec3 next = i + 1 < n ? pts[i + 1] - pts[i] : glm::vec3(0.0f);
      glm::vec3 tangent = prev + next;
      if (glm::dot(tangent, tangent) < 1e-12f) tangent = next + prev + glm::vec3(1e-6f, 0, 0);
      tangent = glm::normalize(tangent);
      glm::vec3 side = glm::cross(tangent, toEye);
      if (glm::dot(side, side) < 1e-12f) side = glm::cross(tangent, glm::vec3(0, 1, 0));
      side = glm::normalize(side);
      // Keep the ribbon's width at corners (a mitre, limited so spikes stay short).
      float miter = 1.0f;
      if (i > 0 && i + 1 < n && glm::dot(next, next) > 1e-12f) {
        const glm::vec3 segmentSide = glm::normalize(glm::cross(glm::normalize(next), toEye));
        miter = 1.0f / std::max(0.5f, std::abs(glm::dot(side, segmentSide)));
      }
      const glm::vec3 offset = side * (0.5f * line->width * miter);
      flatPositions.push_back(pts[i] - offset);
      flatPositions.push_back(pts[i] + offset);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const glm::vec3& a0 = flatPositions[2 * i];
      const glm::vec3& a1 = flatPositions[2 * i + 1];
      const glm::vec3& b0 = flatPositions[2 * i + 2];
      const glm::vec3& b1 = flatPositions[2 * i + 3];
      for (const glm::vec3* p : {&a0, &a1, &b1, &a0, &b1, &b0}) push(*p, line->color);
    }
    ++stats.lines;
  }
  if (flatData.empty() || !Ready(kFlat)) return;
  glUseProgram(programs[kFlat].id);
  glUniformMatrix4fv(flatViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glBindVertexArray(flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flatData.size() * sizeof(float)),
               flatData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(flatData.size() / 7));
  ++stats.drawCalls;
}

void Renderer::Impl::DrawParticles(World& world, const glm::mat4& viewProj, const glm::mat4& view) {
  const std::vector<ParticleSprite>& sprites = particles.Update(world);
  if (sprites.empty()) return;
  particleData.clear();
  std::vector<std::pair<float, std::size_t>> order;
  order.reserve(sprites.size());
  for (std::size_t i = 0; i < sprites.size(); ++i)
    order.emplace_back((view * glm::vec4(sprites[i].position, 1.0f)).z, i);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [depth, i] : order) {
    const ParticleSprite& s = sprites[i];
    particleData.push_back({glm::vec4(s.position, s.size), s.color,
                            glm::vec4(s.rotation, s.stretch, static_cast<float>(s.shape), 0.0f)});
  }
  // The camera's right and up axes in the world: rows of the view's rotation.
  const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
  const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
  if (!Ready(kParticle)) return;
  glUseProgram(programs[kParticle].id);
  glUniformMatrix4fv(particleViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(particleRight, 1, glm::value_ptr(right));
  glUniform3fv(particleUp, 1, glm::value_ptr(up));
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
  glBufferData(GL_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(particleData.size() * sizeof(ParticleInstance)),
               particleData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particleData.size()));
  ++stats.drawCalls;
  stats.particles = static_cast<int>(particleData.size());
}

// ---------------------------------------------------------------------------------------
// The overlay

void Renderer::Impl::PushQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                              glm::vec2 localMin, glm::vec2 localMax, glm::vec4 shape,
                              glm::vec4 color, GLuint texture) {
  // Plain rectangles sample nothing, so they join whichever batch is open.
  if (!uiBatches.empty() &&
      (texture == 0 || uiBatches.back().texture == 0 || uiBatches.back().texture == texture)) {
    if (texture) uiBatches.back().texture = texture;
  } else {
    uiBatches.push_back({texture, ui.size(), 0});
  }
  const UiVertex v00{{min.x, min.y}, {localMin.x, localMin.y}, {uvMin.x, uvMin.y}, shape, color};
  const UiVertex v10{{max.x, min.y}, {localMax.x, localMin.y}, {uvMax.x, uvMin.y}, shape, color};
  const UiVertex v11{{max.x, max.y}, {localMax.x, localMax.y}, {uvMax.x, uvMax.y}, shape, color};
  const UiVertex v01{{min.x, max.y}, {localMin.x, localMax.y}, {uvMin.x, uvMax.y}, shape, color};
  ui.insert(ui.end(), {v00, v10, v11, v00, v11, v01});
  uiBatches.back().count += 6;
  ++stats.uiQuads;
}

void Renderer::Impl::PushRect(const Rect& r, float radius, glm::vec4 color, float clipX) {
  const glm::vec2 half = 0.5f * r.Size();
  if (half.x <= 0.0f || half.y <= 0.0f || color.w <= 0.0f) return;
  radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  // One pixel of margin so the edge's anti-aliasing has room.
  const glm::vec2 pad(1.0f);
  const glm::vec2 localMin = -half - pad, localMax = half + pad;
  PushQuad(r.min - pad, r.max + pad, glm::vec2(clipX), glm::vec2(clipX), localMin, localMax,
           glm::vec4(half, radius, kUiRect), color, 0);
}

void Renderer::Impl::PushText(const Text& text, const Rect& r, float alpha, float scale) {
  FontEntry* font = FontFor(text.font);
  if (!font || text.text.empty()) return;
  font->atlas.Prepare(text.text);
  UploadGlyphs(*font);
  glyphs.clear();
  const float fontSize = text.fontSize * scale;
  LayoutText(font->atlas, text.text, fontSize, text.alignment, r, glyphs);
  const glm::vec4 color(glm::vec3(text.color), text.color.w * alpha);
  // Light text gets a soft drop shadow, so it stays readable over a busy scene.
  const float luminance = glm::dot(glm::vec3(text.color), glm::vec3(0.299f, 0.587f, 0.114f));
  if (luminance > 0.7f) {
    const glm::vec2 shift(0.0f, -std::max(1.0f, fontSize * 0.05f));
    const glm::vec4 shadow(0.0f, 0.0f, 0.0f, 0.35f * color.w);
    for (const GlyphQuad& g : glyphs)
      PushQuad(g.min + shift, g.max + shift, g.uvMin, g.uvMax, {}, {},
               glm::vec4(0.06f, 0.0f, 0.0f, kUiText), shadow, font->texture);
  }
  for (const GlyphQuad& g : glyphs)
    PushQuad(g.min, g.max, g.uvMin, g.uvMax, {}, {}, glm::vec4(0.0f, 0.0f, 0.0f, kUiText), color,
             font->texture);
}

void Renderer::Impl::VisitUi(GameObject& object, float alpha, float scale, bool root) {
  if (!object.activeSelf()) return;
  if (!root) {
    if (const auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->enabled())
      return;  // a nested canvas is drawn in its own turn
    if (const auto* group = object.GetComponent<CanvasGroup>()) alpha *= group->alpha;
  }
  if (alpha > 0.0f) {
    if (const auto* rt = object.GetComponent<RectTransform>()) {
      const Rect r = rt->ScreenRect();
      for (const auto& component : object.Components()) {
        if (!component->enabled()) continue;
        if (const auto* image = dynamic_cast<const Image*>(component.get())) {
          const glm::vec4 c(glm::vec3(image->color), image->color.w * alpha);
          const GLuint texture = image->sprite.empty() ? 0 : SpriteTexture(image->sprite);
          if (texture && c.w > 0.0f) {
            const glm::vec2 half = 0.5f * r.Size();
            PushQuad(
                r.min, r.max, {0.0f, 1.0f}, {1.0f, 0.0f}, -half, half,
                glm::vec4(half,
                          std::clamp(image->cornerRadius * scale, 0.0f, std::min(half.x, half.y)),
                          kUiImage),
                c, texture);
          } else {
            PushRect(r, image->cornerRadius * scale, c);
          }
        } else if (const auto* slider = dynamic_cast<const Slider*>(component.get())) {
          const float radius = 0.5f * std::min(r.Size().x, r.Size().y);
          PushRect(r, radius,
                   {glm::vec3(slider->backgroundColor), slider->backgroundColor.w * alpha});
          const float value = std::clamp(slider->value, 0.0f, 1.0f);
          if (value > 0.0f)
            PushRect(r, radius, {glm::vec3(slider->fillColor), slider->fillColor.w * alpha},
                     -0.5f * r.Size().x + value * r.Size().x);
        } else if (const auto* text = dynamic_cast<const Text*>(component.get())) {
          if (text->color.w * alpha > 0.0f) PushText(*text, r, alpha, scale);
        }
      }
    }
  }
  // Alpha only multiplies on the way down: under a group at zero nothing can show.
  if (alpha <= 0.0f) return;
  for (Transform* child : object.transform().Children())
    VisitUi(child->gameObject(), alpha, scale, false);
}

void Renderer::Impl::DrawUi(World& world) {
  std::vector<Canvas*> canvases;
  world.scene().FindObjectsOfType(canvases);
  std::erase_if(canvases, [](const Canvas* c) { return !c->enabled(); });
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  ui.clear();
  uiBatches.clear();
  for (Canvas* canvas : canvases) {
    GameObject& object = canvas->gameObject();
    VisitUi(object, EffectiveAlpha(object), canvas->ScaleFactor(), true);
  }
  if (ui.empty() || !Ready(kUi)) return;
  glUseProgram(programs[kUi].id);
  const glm::vec2 screen = glm::max(world.screenSize, glm::vec2(1.0f));
  glUniform2f(uiScreen, screen.x, screen.y);
  glUniform1i(uiAtlas, 0);
  glUniform1i(uiImage, 1);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.size() * sizeof(UiVertex)), ui.data(),
               GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  for (const UiBatch& b : uiBatches) {
    // Text samples the atlas on unit 0, pictures unit 1; rectangles need neither.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    if (b.texture) {
      // A font texture holds one channel; a picture four. Both units get it: the shader's
      // mode picks the one it reads.
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, b.texture);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, b.texture);
    }
    glDrawArrays(GL_TRIANGLES, static_cast<GLsizei>(b.first), static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace pieces::gl
