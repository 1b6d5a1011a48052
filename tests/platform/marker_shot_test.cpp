// Colour-blind markers in the pictures: with the setting on, every game's first level shows
// a shape on the visible face of each piece the player can see whole, big enough to read
// at phone size, and nothing but pieces changes; with it off (or missing) the picture is
// what it was, to the byte; a change of the setting shows on the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/physics/colliders.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"
#include "game/register_games.h"
#include "game/shelfsort/shelf_sort.h"
#include "platform/gl/marker_placement.h"
#include "platform/headless/headless.h"
#include "shipped_level.h"

namespace pieces {
namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 844;

gl::MarkerView ViewOf(const Camera& camera) {
  const glm::mat4 view = camera.ViewMatrix();
  gl::MarkerView v;
  v.eye = camera.transform().Position();
  v.forward = camera.transform().Forward();
  v.right = glm::vec3(view[0][0], view[1][0], view[2][0]);
  v.up = glm::vec3(view[0][1], view[1][1], view[2][1]);
  v.orthographic = camera.orthographic;
  return v;
}

// The pieces whose marked face nothing covers at the start of a level: nuts the player may
// pick (a covered nut's collider is off) and the bolts' heads, the top piece of each hex
// stack, the loose tiles, the shelf pieces, the objects of a colour tray.
std::vector<MeshRenderer*> TopPieces(World& world) {
  std::vector<MeshRenderer*> out;
  std::vector<GameObject*> objects;
  world.scene().AllObjects(objects);
  std::set<const GameObject*> stacked;
  bool tray = false;
  for (GameObject* o : objects) {
    if (o->GetComponent<SelectObjects>()) tray = true;
    if (const auto* stack = o->GetComponent<HexaTiles>())
      for (const Ref<GameObject>& piece : stack->tiles) stacked.insert(piece.Get());
  }
  auto add = [&out](GameObject* o) {
    if (!o || !o->activeInHierarchy()) return;
    std::vector<MeshRenderer*> renderers;
    o->GetComponentsInChildren<MeshRenderer>(renderers);
    for (MeshRenderer* r : renderers)
      if (r->enabled() && r->sharedMaterial && r->sharedMaterial->marker != Marker::kNone &&
          r->mesh && r->mesh->name != "bolt")
        out.push_back(r);
  };
  for (GameObject* o : objects) {
    if (!o->activeInHierarchy()) continue;
    if (o->GetComponent<NutInfo>()) {
      const auto* collider = o->GetComponent<Collider>();
      if (collider && collider->enabled()) add(o);
    } else if (o->GetComponent<BoltInfo>()) {
      add(o);
    } else if (const auto* stack = o->GetComponent<HexaTiles>()) {
      if (!stack->tiles.empty()) add(stack->tiles.back().Get());
    } else if ((o->GetComponent<Tiles>() && !stacked.count(o)) || o->GetComponent<Origami>() ||
               (tray && o->tag == "Selectable")) {
      add(o);
    }
  }
  return out;
}

class MarkedLevel : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    if (!headless::Available(&why)) GTEST_SKIP() << "no headless GL: " << why;
    RegisterGameComponents();
    gl::RendererOptions options;
    options.contentDir = PIECES_CONTENT_DIR;
    ASSERT_TRUE(renderer_.Init(options, 4, &why)) << why;
  }
  headless::Pixels Shoot(World& world) {
    headless::Pixels out;
    EXPECT_TRUE(renderer_.RenderToPixels(world, kWidth, kHeight, out));
    return out;
  }
  headless::HeadlessRenderer renderer_;
};

TEST_P(MarkedLevel, ShowsAShapeOnEveryVisiblePieceAndLeavesTheRestAsItWas) {
  test::ShippedLevel level;
  ASSERT_TRUE(level.Open(GetParam(), kWidth, kHeight));
  World& world = level.world;

  // Off, whether missing or 0: no marker, the same picture.
  const headless::Pixels plain = Shoot(world);
  EXPECT_EQ(renderer_.renderer().stats().markers, 0);
  world.prefs().SetInt(kColourBlindMarkersKey, 0);
  EXPECT_TRUE(Shoot(world).rgba == plain.rgba) << "the setting at 0 changes the picture";

  // On: the very next frame of the same renderer has them.
  world.prefs().SetInt(kColourBlindMarkersKey, 1);
  const headless::Pixels marked = Shoot(world);
  const int drawn = renderer_.renderer().stats().markers;
  headless::WritePng(marked,
                     std::string(PIECES_TEST_OUTPUT_DIR) + "/markers_" + GetParam() + ".png");

  Camera* camera = Camera::Main(world);
  ASSERT_NE(camera, nullptr);
  const gl::MarkerView view = ViewOf(*camera);
  const std::vector<MeshRenderer*> pieces = TopPieces(world);
  ASSERT_FALSE(pieces.empty());
  EXPECT_GE(drawn, static_cast<int>(pieces.size()));
  auto changed = [&](int x, int y) {
    const glm::vec4 a = plain.At(x, y), b = marked.At(x, y);
    return glm::length(glm::vec3(a - b)) > 0.1f;
  };
  int seen = 0;
  for (MeshRenderer* piece : pieces) {
    SCOPED_TRACE(piece->gameObject().Path() + " in " + piece->sharedMaterial->name);
    const std::optional<gl::MarkerPlacement> m =
        gl::PlaceMarker(piece->mesh->name, piece->transform().LocalToWorld(), view);
    ASSERT_TRUE(m.has_value()) << "no face for a marker";
    const glm::vec3 centre = camera->WorldToScreenPoint(m->centre);
    const float radius = std::min(
        glm::distance(glm::vec2(camera->WorldToScreenPoint(m->centre + m->right * m->radius)),
                      glm::vec2(centre)),
        glm::distance(glm::vec2(camera->WorldToScreenPoint(m->centre + m->up * m->radius)),
                      glm::vec2(centre)));
    // Pieces partly off the screen (a queue of bolts runs past its edge) are not checked.
    if (centre.x - radius < 0.0f || centre.y - radius < 0.0f || centre.x + radius >= kWidth ||
        centre.y + radius >= kHeight)
      continue;
    ++seen;
    // Legible on a phone: the shape spans ten pixels or more of a 390 by 844 screen.
    EXPECT_GE(2.0f * radius, 10.0f);
    // The shape is drawn: a good part of its circle differs from the plain picture.
    int inside = 0, differ = 0;
    for (int y = static_cast<int>(centre.y - radius); y <= static_cast<int>(centre.y + radius); ++y)
      for (int x = static_cast<int>(centre.x - radius); x <= static_cast<int>(centre.x + radius);
           ++x) {
        if (glm::distance(glm::vec2(x, y), glm::vec2(centre)) > 0.9f * radius) continue;
        ++inside;
        if (changed(x, y)) ++differ;
      }
    ASSERT_GT(inside, 0);
    EXPECT_GE(differ, inside / 6) << differ << " of " << inside << " pixels show the shape";
  }

  EXPECT_GT(seen, 0);

  // Nothing but marked pieces changes.
  struct Box {
    glm::vec2 lo, hi;
  };
  std::vector<Box> boxes;
  std::vector<MeshRenderer*> all;
  world.scene().FindObjectsOfType(all);
  for (MeshRenderer* r : all) {
    if (!r->sharedMaterial || r->sharedMaterial->marker == Marker::kNone) continue;
    glm::vec3 lo, hi;
    r->WorldBounds(lo, hi);
    Box b{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (int c = 0; c < 8; ++c) {
      const glm::vec3 p = camera->WorldToScreenPoint(
          {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z});
      b.lo = glm::min(b.lo, glm::vec2(p));
      b.hi = glm::max(b.hi, glm::vec2(p));
    }
    boxes.push_back({b.lo - 1.0f, b.hi + 1.0f});
  }
  int stray = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (!changed(x, y)) continue;
      const glm::vec2 p(x, y);
      const bool onPiece = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
        return p.x >= b.lo.x && p.y >= b.lo.y && p.x <= b.hi.x && p.y <= b.hi.y;
      });
      if (!onPiece) ++stray;
    }
  EXPECT_EQ(stray, 0) << "pixels changed away from every marked piece";

  // Off again: the picture of before.
  world.prefs().DeleteKey(kColourBlindMarkersKey);
  EXPECT_TRUE(Shoot(world).rgba == plain.rgba) << "turning the setting off leaves a trace";
}

INSTANTIATE_TEST_SUITE_P(EveryGame, MarkedLevel,
                         ::testing::Values("bolt01", "bolt05", "hexstack01", "hexblast01",
                                           "tilestack01", "shelfsort01", "colourtray01"),
                         [](const auto& info) { return std::string(info.param); });

// Where a marker goes on the built-in shapes, seen by a camera above and in front that
// looks down at 45 degrees.
TEST(MarkerPlacement, TakesTheFaceTheCameraSeesBestUprightAsItSeesIt) {
  gl::MarkerView view;
  view.eye = {0.0f, 10.0f, -10.0f};
  view.forward = glm::normalize(glm::vec3(0.0f, -1.0f, 1.0f));
  view.right = {1.0f, 0.0f, 0.0f};
  view.up = glm::normalize(glm::vec3(0.0f, 1.0f, 1.0f));
  const glm::mat4 none(1.0f);
  struct Case {
    const char* mesh;
    glm::mat4 model;
    bool placed;
    glm::vec3 out;     // the face's outward normal
    glm::vec3 centre;  // where on it
    float radius;
  };
  const glm::mat4 flatTile = glm::scale(none, glm::vec3(1.0f, 0.2f, 1.0f));
  const glm::mat4 tallBox = glm::scale(none, glm::vec3(1.0f, 1.0f, 0.2f));
  const float rootHalf = std::sqrt(0.5f);
  const Case cases[] = {
      // A hex piece's top, inside its flat part.
      {"hexPrism", none, true, {0, 1, 0}, {0, 0.1f, 0}, 0.78f * 0.40f},
      // A flat tile shows its top; a thin upright box its face towards the camera.
      {"cube", flatTile, true, {0, 1, 0}, {0, 0.1f, 0}, 0.78f * 0.45f},
      {"cube", tallBox, true, {0, 0, -1}, {0, 0, -0.1f}, 0.78f * 0.45f},
      // A ball: the cap towards the eye.
      {"sphere",
       none,
       true,
       {0, rootHalf, -rootHalf},
       {0, 0.5f * rootHalf, -0.5f * rootHalf},
       0.3f},
      // A nut: across its top, hole and ring (a marked nut is drawn with its hole closed).
      {"nut", none, true, {0, 1, 0}, {0, 0.15f, 0}, 0.78f * 0.40f},
      // A bolt's rod and a quad carry none.
      {"bolt", none, false, {}, {}, 0.0f},
      {"quad", none, false, {}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    const std::optional<gl::MarkerPlacement> m = gl::PlaceMarker(c.mesh, c.model, view);
    ASSERT_EQ(m.has_value(), c.placed);
    if (!m) continue;
    EXPECT_LT(glm::distance(m->out, c.out), 1e-4f);
    EXPECT_LT(glm::distance(m->centre, c.centre), 1e-3f);
    EXPECT_NEAR(m->radius, c.radius, 1e-3f);
    // Upright for the camera: its right is the screen's right, its up leans towards the
    // screen's up, and both lie along the face.
    EXPECT_GT(glm::dot(m->right, view.right), 0.99f);
    EXPECT_GT(glm::dot(m->up, view.up), 0.5f);
    EXPECT_LT(std::abs(glm::dot(m->up, m->out)), 1e-4f);
    EXPECT_LT(std::abs(glm::dot(m->right, m->out)), 1e-4f);
  }
}

}  // namespace
}  // namespace pieces
