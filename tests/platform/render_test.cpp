// Screenshot checks of the GLES renderer through the headless (surfaceless EGL) path.
// They look for faults a player would see — a blank frame, an object in the wrong place
// or colour, a panel that shows when it should be hidden, missing text — rather than
// comparing against golden pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "engine/core/world.h"
#include "platform/headless/headless.h"
#include "scene_kit.h"
#include "showcase_scene.h"

namespace pieces::test {
namespace {

// Each test builds a fresh World through SceneKit, draws it into a 390 by 844 pixel buffer and
// judges the colours at chosen points or counts the pixels that match a colour. Meshes are found
// by asking the camera where a world point lands on the screen, while UI is placed and read
// straight in pixels, with y counted from the bottom. Colours that lighting changes are compared
// by hue, flat colours channel by channel. The renderer is shared by the tests and may be null, so
// REQUIRE_HEADLESS has to come first in a test, before anything draws.
constexpr int kWidth = 390;
constexpr int kHeight = 844;

// One renderer for the whole binary: setting up EGL and the shaders is the slow part.
headless::HeadlessRenderer* SharedRenderer() {
  // The static runs the lambda once, so a failed Init is remembered as null and later tests skip
  // at once instead of trying again. The reason goes to stderr because callers see only the null.
  // The renderer is never deleted and lives until the process ends.
  static headless::HeadlessRenderer* renderer = [] {
    auto* r = new headless::HeadlessRenderer();
    std::string why;
    if (!r->Init({}, 1, &why)) {
      std::fprintf(stderr, "headless renderer: %s\n", why.c_str());
      delete r;
      return static_cast<headless::HeadlessRenderer*>(nullptr);
    }
    return r;
  }();
  return renderer;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test body itself. Available is asked first, so no renderer is set up where it says
// no.
#define REQUIRE_HEADLESS()                                                             \
  do {                                                                                 \
    std::string why;                                                                   \
    if (!headless::Available(&why) || !SharedRenderer())                               \
      GTEST_SKIP() << "no headless GL here: " << (why.empty() ? "setup failed" : why); \
  } while (0)

// ASSERT_TRUE can't be used in a function that returns a value, so a failed draw is recorded as a
// failure and the test goes on with whatever pixels holds.
headless::Pixels Shoot(World& world) {
  headless::Pixels pixels;
  EXPECT_TRUE(SharedRenderer()->RenderToPixels(world, kWidth, kHeight, pixels));
  return pixels;
}

// Returns hue in degrees from 0 up to 360, then saturation and brightness. Orange (1.0, 0.6, 0.1)
// has a spread of 0.9, so its hue is 0.5 / 0.9 * 60 = 33, its saturation 0.9 and its brightness 1.
glm::vec3 Hsv(glm::vec3 c) {
  const float mx = std::max({c.x, c.y, c.z}), mn = std::min({c.x, c.y, c.z});
  const float d = mx - mn;
  float h = 0.0f;
  // Greys have no spread to divide by and keep hue 0, the same as pure red, so hue alone can't
  // tell them apart.
  if (d > 1e-5f) {
    // Adding 6 before fmod keeps the hue from going negative when blue exceeds green: (1, 0, 0.5)
    // gives -0.5, then 5.5, which is 330 degrees.
    if (mx == c.x)
      h = std::fmod((c.y - c.z) / d + 6.0f, 6.0f);
    else if (mx == c.y)
      h = (c.z - c.x) / d + 2.0f;
    else
      h = (c.x - c.y) / d + 4.0f;
  }
  return {h * 60.0f, mx > 0.0f ? d / mx : 0.0f, mx};
}

// Hue is a circle: 350 and 10 differ by 340 one way round but by 20 the other, and the shorter way
// counts.
float HueDistance(float a, float b) {
  const float d = std::abs(a - b);
  return std::min(d, 360.0f - d);
}

// The pixel shows a lit surface of this colour: same hue, clearly brighter than black.
::testing::AssertionResult LooksLike(glm::vec4 pixel, Color expected) {
  const glm::vec3 p = Hsv(glm::vec3(pixel)), e = Hsv(glm::vec3(expected));
  // Lighting changes brightness freely, so that only has a floor. The saturation test keeps a grey
  // pixel, whose hue reads as 0, from passing for red. The expected colour must itself be
  // saturated: for a grey one, a grey pixel fails too, as 0 > 0 is false.
  if (HueDistance(p.x, e.x) < 15.0f && p.y > 0.5f * e.y && p.z > 0.25f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << pixel.x << ", " << pixel.y << ", " << pixel.z
                                       << ") hue " << p.x << " is not a lit (" << expected.x << ", "
                                       << expected.y << ", " << expected.z << ") hue " << e.x;
}

// For colours that reach the screen without lighting. Alpha is ignored, and the default tolerance
// is about five steps of 1/255 in each channel.
bool Near(glm::vec4 a, Color b, float tolerance = 0.02f) {
  return glm::all(glm::lessThan(glm::abs(glm::vec3(a) - glm::vec3(b)), glm::vec3(tolerance)));
}

// The upper edges are left out, so {0, 0} to {390, 844} visits each pixel once. The rect isn't
// clipped to the picture, and one whose min exceeds its max on either axis silently counts 0.
int CountPixels(const headless::Pixels& p, const Rect& r,
                const std::function<bool(glm::vec4)>& pred) {
  int n = 0;
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
      if (pred(p.At(x, y))) ++n;
  return n;
}

// The same values SceneKit::AddCamera gives its cameras. Keep the two equal: if they drift apart,
// a frame of nothing but that default background would count as having none.
const Color kBackground{0.55f, 0.75f, 0.95f, 1.0f};

TEST(Render, ShowcaseIsNotBlankAndIsWrittenAsPng) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  BuildShowcase(world, kit);
  headless::Pixels pixels;
  ASSERT_TRUE(SharedRenderer()->RenderToPixels(world, kWidth, kHeight, pixels));
  // Far from blank: most of the frame is scene, and it holds many colours.
  const int background = CountPixels(pixels, {{0, 0}, {kWidth, kHeight}},
                                     [](glm::vec4 c) { return Near(c, kBackground); });
  EXPECT_LT(background, kWidth * kHeight / 2);
  // Each channel is cut to its top five bits, so shades that differ only slightly count as one
  // colour.
  std::set<std::uint32_t> colours;
  // Looks at one pixel in 37. The step is a multiple of 4, so i stays on a red byte, and 37 shares
  // no factor with the width of 390, so the samples don't fall in the same columns on every row.
  for (std::size_t i = 0; i < pixels.rgba.size(); i += 4 * 37)
    colours.insert((pixels.rgba[i] >> 3) << 10 | (pixels.rgba[i + 1] >> 3) << 5 |
                   pixels.rgba[i + 2] >> 3);
  EXPECT_GT(colours.size(), 100u);

  // Through the one-call form too, into the build tree where people can look at it.
  const std::string path = std::string(PIECES_TEST_OUTPUT_DIR) + "/showcase.png";
  // A picture left by an earlier run would otherwise satisfy the checks below even if nothing were
  // written now.
  std::filesystem::remove(path);
  ASSERT_TRUE(headless::RenderToPng(world, kWidth, kHeight, path));
  std::ifstream png(path, std::ios::binary);
  // Zeroed so that a short read fails the comparison. A PNG file starts with a non-text byte
  // followed by the letters PNG, hence the offset of 1.
  char signature[8] = {};
  png.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(path), 10000u);
}

TEST(Render, ObjectsShowTheirLitColourWhereTheCameraPutsThem) {
  REQUIRE_HEADLESS();
  for (const bool orthographic : {false, true}) {
    SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
    World world;
    SceneKit kit(world);
    Camera* camera = kit.AddCamera({0.0f, 4.0f, -6.0f}, {0.0f, 0.0f, 0.0f}, orthographic);
    camera->orthographicSize = 4.5f;
    kit.AddMesh("Ground", "plane", {0.9f, 0.9f, 0.9f, 1}, {0, 0, 0});
    // Left, right, up and front apart, and of different shapes: a mirrored or flipped
    // projection, or a shape built inside out, puts the wrong colour on these points.
    struct Probe {
      const char* mesh;
      Color color;
      glm::vec3 position;
    };
    // The hues are about 0, 224, 49, 131, 280 and 27 degrees. The closest two, nut and cylinder,
    // are 22 apart, more than the 15 LooksLike allows, so one probe's colour can't pass for
    // another's.
    const Probe probes[] = {{"cube", {0.90f, 0.20f, 0.20f, 1}, {-1.2f, 0.5f, 0.0f}},
                            {"sphere", {0.20f, 0.40f, 0.95f, 1}, {1.2f, 0.5f, 0.0f}},
                            {"nut", {0.95f, 0.80f, 0.15f, 1}, {0.0f, 0.15f, -2.0f}},
                            {"hexPrism", {0.25f, 0.80f, 0.35f, 1}, {0.0f, 0.1f, 2.0f}},
                            {"capsule", {0.70f, 0.30f, 0.90f, 1}, {-1.2f, 1.0f, 2.5f}},
                            {"cylinder", {1.0f, 0.50f, 0.10f, 1}, {1.2f, 1.0f, 2.5f}}};
    for (const Probe& p : probes) kit.AddMesh(p.mesh, p.mesh, p.color, p.position);
    const headless::Pixels pixels = Shoot(world);
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.mesh);
      // The nut's centre is its hole: look at its front rim instead.
      const glm::vec3 aim =
          std::string(p.mesh) == "nut" ? p.position + glm::vec3(0, 0.15f, -0.36f) : p.position;
      // Asking the camera lets the same probes serve both projections, and checks that drawing
      // agrees with WorldToScreenPoint. The aim may lie inside a solid shape, since the surface in
      // front of it covers the same pixel.
      const glm::vec3 s = camera->WorldToScreenPoint(aim);
      EXPECT_TRUE(LooksLike(pixels.At(glm::vec2(s)), p.color));
    }
  }
}

TEST(Render, OnlyActiveObjectsAndEnabledRenderersAreDrawn) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  Camera* camera = kit.AddCamera({0.0f, 0.0f, -6.0f}, {0.0f, 0.0f, 0.0f});
  camera->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  MeshRenderer* hiddenObject = kit.AddMesh("A", "cube", {1, 0, 0, 1}, {-1.5f, 0, 0});
  MeshRenderer* disabled = kit.AddMesh("B", "cube", {0, 1, 0, 1}, {0.0f, 0, 0});
  MeshRenderer* shown = kit.AddMesh("C", "cube", {0, 0, 1, 1}, {1.5f, 0, 0});
  GameObject* parent = world.scene().CreateGameObject("Parent");
  MeshRenderer* child = kit.AddMesh("D", "cube", {1, 1, 0, 1}, {0.0f, 1.5f, 0}, glm::vec3(1),
                                    glm::vec3(0), &parent->transform());
  // Three separate ways to be hidden: the object itself is inactive, only its renderer is
  // disabled, or its parent is inactive while its own flag stays set.
  hiddenObject->gameObject().SetActive(false);
  disabled->SetEnabled(false);
  parent->SetActive(false);
  const headless::Pixels pixels = Shoot(world);
  auto at = [&](const MeshRenderer* r) {
    return pixels.At(glm::vec2(camera->WorldToScreenPoint(r->transform().Position())));
  };
  EXPECT_TRUE(Near(at(hiddenObject), camera->backgroundColor));
  EXPECT_TRUE(Near(at(disabled), camera->backgroundColor));
  EXPECT_TRUE(Near(at(child), camera->backgroundColor));
  // Without one cube that does appear, an empty frame would pass the three checks above.
  EXPECT_TRUE(LooksLike(at(shown), {0, 0, 1, 1}));
  // The corners are the camera's background colour, exactly.
  EXPECT_TRUE(Near(pixels.At(2, 2), camera->backgroundColor, 0.005f));
}

TEST(Render, SeenFromAboveShadowsFallAwayFromTheLightAndNutsHaveHoles) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  // Slightly off the vertical, so that the view direction isn't parallel to the up axis, which
  // would leave the camera's roll undefined.
  Camera* camera = kit.AddCamera({0.0f, 9.0f, -0.01f}, {0.0f, 0.0f, 0.0f});
  kit.AddMesh("Ground", "plane", {0.9f, 0.9f, 0.9f, 1}, {0, 0, 0});
  kit.AddMesh("Pillar", "cube", {0.9f, 0.3f, 0.3f, 1}, {0, 1.0f, 0}, {0.6f, 2.0f, 0.6f});
  const Color yellow{0.95f, 0.80f, 0.15f, 1};
  kit.AddMesh("Nut", "nut", yellow, {-2.0f, 0.15f, -2.0f});
  const headless::Pixels pixels = Shoot(world);
  // Through the hole: the ground; on the rim: the nut.
  EXPECT_FALSE(
      LooksLike(pixels.At(glm::vec2(camera->WorldToScreenPoint({-2.0f, 0, -2.0f}))), yellow));
  // The hole check alone would also pass if the nut were not drawn at all; finding yellow 0.34 in
  // front of its centre rules that out.
  EXPECT_TRUE(
      LooksLike(pixels.At(glm::vec2(camera->WorldToScreenPoint({-2.0f, 0.3f, -2.34f}))), yellow));
  // The light is above, left and in front: the shadow falls to the right and behind (+z).
  const float lit =
      Hsv(glm::vec3(pixels.At(glm::vec2(camera->WorldToScreenPoint({-1.2f, 0, -1.2f}))))).z;
  const float shaded =
      Hsv(glm::vec3(pixels.At(glm::vec2(camera->WorldToScreenPoint({0.7f, 0, 0.9f}))))).z;
  // Compared with lit ground in the same picture, so the light's exact strength doesn't matter.
  // With no shadow, or one falling the other way, the difference would vanish or change sign.
  EXPECT_LT(shaded, lit - 0.1f);
}

TEST(Render, CanvasGroupAlphaHidesAndShowsAPanel) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  kit.AddCamera({0, 0, -5}, {0, 0, 0})->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  GameObject* canvas = kit.AddCanvas();
  GameObject* panel = kit.AddElement("Panel", &canvas->transform(), {195, 422}, {300, 200});
  auto* group = panel->AddComponent<CanvasGroup>();
  const Color orange{1.0f, 0.6f, 0.1f, 1.0f};
  // The centre is measured from the panel's bottom left corner at (45, 322), so the image lands on
  // (195, 422) and covers the panel exactly.
  kit.AddImage("Fill", &panel->transform(), {150, 100}, {300, 200}, orange, 24.0f);
  const glm::vec2 centre(195, 422);

  // The world isn't stepped between these shots, so a new alpha has to show in the very next draw.
  group->alpha = 0.0f;
  EXPECT_TRUE(Near(Shoot(world).At(centre), {0.1f, 0.1f, 0.1f, 1}));
  group->alpha = 1.0f;
  headless::Pixels shown = Shoot(world);
  EXPECT_TRUE(Near(shown.At(centre), orange, 0.01f));
  // Rounded corners: the very corner pixel is background, a little inside is panel.
  EXPECT_TRUE(Near(shown.At(46, 323), {0.1f, 0.1f, 0.1f, 1}));
  // The corner's arc has its centre at (69, 346) and radius 24. Pixel (46, 323) is about 33 away
  // from it, outside the arc, and (60, 340) about 11, inside.
  EXPECT_TRUE(Near(shown.At(60, 340), orange, 0.01f));
  group->alpha = 0.5f;
  const glm::vec4 half = Shoot(world).At(centre);
  // Red is 0.5 * 1.0 + 0.5 * 0.1 = 0.55. Blue is 0.1 in both panel and background and must stay
  // so; fading the panel without adding the background back would give 0.05.
  EXPECT_NEAR(half.x, 0.55f, 0.03f);
  EXPECT_NEAR(half.z, 0.1f, 0.03f);
}

TEST(Render, TextIsDrawnInItsRectInItsColour) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  kit.AddCamera({0, 0, -5}, {0, 0, 0})->backgroundColor = {0.1f, 0.1f, 0.15f, 1};
  GameObject* canvas = kit.AddCanvas();
  const Color yellow{1.0f, 0.85f, 0.1f, 1.0f};
  const Rect rect{{45, 380}, {345, 460}};
  Text* text = kit.AddText("Label", &canvas->transform(), rect.Center(), rect.Size(), "Level 7",
                           48.0f, yellow);
  // Glyph edges blended with the background fall outside this tolerance, so the counts below are
  // of solid ink.
  auto inColour = [&](glm::vec4 c) { return Near(c, yellow, 0.04f); };
  const headless::Pixels pixels = Shoot(world);
  const int inside = CountPixels(pixels, rect, inColour);
  EXPECT_GT(inside, 400);
  EXPECT_EQ(CountPixels(pixels, {{0, 0}, {390, 370}}, inColour), 0);
  // Centred: about as much ink left of the middle as right of it.
  const int left = CountPixels(pixels, {rect.min, {rect.Center().x, rect.max.y}}, inColour);
  EXPECT_NEAR(static_cast<float>(left) / static_cast<float>(inside), 0.5f, 0.15f);

  text->alignment = TextAlign::Left;
  const headless::Pixels leftAligned = Shoot(world);
  const int leftHalf =
      CountPixels(leftAligned, {rect.min, {rect.Center().x, rect.max.y}}, inColour);
  // Divided by the ink of the centred picture, as the same words at the same size should cover
  // about the same area. Only their place has changed.
  EXPECT_GT(static_cast<float>(leftHalf) / static_cast<float>(inside), 0.8f);

  text->text.clear();
  EXPECT_EQ(CountPixels(Shoot(world), rect, inColour), 0);
}

TEST(Render, SliderFillsItsValue) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  kit.AddCamera({0, 0, -5}, {0, 0, 0})->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  GameObject* canvas = kit.AddCanvas();
  GameObject* bar = kit.AddElement("Bar", &canvas->transform(), {195, 400}, {300, 30});
  auto* slider = bar->AddComponent<Slider>();
  slider->backgroundColor = {0.2f, 0.2f, 0.8f, 1};
  slider->fillColor = {0.2f, 0.9f, 0.3f, 1};
  slider->value = 0.25f;
  const headless::Pixels pixels = Shoot(world);
  // The bar runs from x = 45 to 345, so a value of 0.25 fills 75 pixels and the fill ends at x =
  // 120, between the first two samples.
  EXPECT_TRUE(Near(pixels.At(45 + 60, 400), slider->fillColor));         // at 20%
  EXPECT_TRUE(Near(pixels.At(45 + 90, 400), slider->backgroundColor));   // at 30%
  EXPECT_TRUE(Near(pixels.At(45 + 280, 400), slider->backgroundColor));  // at 93%
}

TEST(Render, LinesAndParticlesAreDrawn) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  Camera* camera = kit.AddCamera({0, 0, -6}, {0, 0, 0});
  camera->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  GameObject* lineObject = world.scene().CreateGameObject("Line");
  auto* line = lineObject->AddComponent<LineRenderer>();
  line->positions = {{-2, -2, 0}, {0, -1.5f, 0}, {2, -2, 0}};
  line->width = 0.15f;
  line->color = {1, 0.2f, 0.6f, 1};
  GameObject* fxObject = world.scene().CreateGameObject("Burst");
  fxObject->transform().SetPosition({0, 1.5f, 0});
  auto* fx = fxObject->AddComponent<ParticleEffect>();
  fx->kind = ParticleKind::Star;
  fx->color = {1, 0.9f, 0.2f, 1};
  fx->count = 30;

  // Screen y grows upwards, so the point at world height 3 gives min the larger y. The counts
  // below swap the two back; passing this rect as it is would count nothing, and the checks for an
  // empty area would pass whatever was drawn.
  const Rect around{glm::vec2(camera->WorldToScreenPoint({-1.5f, 3.0f, 0})),
                    glm::vec2(camera->WorldToScreenPoint({1.5f, 0.0f, 0}))};
  auto notBackground = [](glm::vec4 c) { return !Near(c, {0.1f, 0.1f, 0.1f, 1}); };
  const headless::Pixels before = Shoot(world);
  EXPECT_TRUE(Near(before.At(glm::vec2(camera->WorldToScreenPoint({0, -1.5f, 0}))), line->color));
  // Halfway along the first segment, where the line above sampled the joint between the two.
  EXPECT_TRUE(Near(before.At(glm::vec2(camera->WorldToScreenPoint({-1, -1.75f, 0}))), line->color));
  EXPECT_EQ(CountPixels(before, {{around.min.x, around.max.y}, {around.max.x, around.min.y}},
                        notBackground),
            0);

  fx->Play();
  // Moves the burst on by a tenth of a second, so that its stars are in flight when the picture is
  // taken.
  world.Step(0.1);
  const headless::Pixels during = Shoot(world);
  EXPECT_GT(CountPixels(during, {{around.min.x, around.max.y}, {around.max.x, around.min.y}},
                        notBackground),
            200);
  // The same moment renders the same burst.
  EXPECT_EQ(Shoot(world).rgba, during.rgba);

  for (int i = 0; i < 30; ++i) world.Step(0.1);  // well past the burst's duration
  EXPECT_EQ(CountPixels(Shoot(world), {{around.min.x, around.max.y}, {around.max.x, around.min.y}},
                        notBackground),
            0);
}

TEST(Render, NoCameraStillDrawsTheOverlay) {
  REQUIRE_HEADLESS();
  World world;
  SceneKit kit(world);
  GameObject* canvas = kit.AddCanvas();
  kit.AddImage("Panel", &canvas->transform(), {195, 422}, {100, 100}, {0.2f, 0.8f, 0.4f, 1});
  const headless::Pixels pixels = Shoot(world);
  // Only the panel is checked, as no camera sets a background colour here.
  EXPECT_TRUE(Near(pixels.At(195, 422), {0.2f, 0.8f, 0.4f, 1}));
}

}  // namespace
}  // namespace pieces::test
