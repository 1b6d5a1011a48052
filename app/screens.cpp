/*
 * Projects a level's objects, UI and texts into screen pixels and turns what it finds into lines
 * of text. RunScreenLint opens the content once for its problems and scene count, then builds a
 * fresh Host for each pair of scene and size, loads the scene, steps it through the opening and
 * hands the world to CheckLayout. CheckLayout changes nothing in the world and appends to the
 * findings it is given, so the caller counts and prints them. The world's screenSize and the size
 * passed to CheckLayout must agree, and the size is set before the scene loads.
 */
#include "app/screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "app/host.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera_fit.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {

// Half a pixel either way is rounding, not a cut.
constexpr float kSlack = 0.5f;
// An overlap this thin (pixels) is two edges touching, not a cover.
constexpr float kTouch = 1.0f;

std::string Quoted(const GameObject& object) {
  return "\"" + object.Path() + "\"";
}

std::string Pixels(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
  return text;
}

// The screen edges a rectangle reaches past.
std::string EdgesPast(const Rect& r, glm::vec2 screen) {
  std::vector<std::string> edges;
  if (r.min.x < -kSlack) edges.emplace_back("left");
  if (r.max.x > screen.x + kSlack) edges.emplace_back("right");
  // Screen y grows upward, so a rectangle past the height has left by the top and one below 0 by
  // the bottom.
  if (r.max.y > screen.y + kSlack) edges.emplace_back("top");
  if (r.min.y < -kSlack) edges.emplace_back("bottom");
  std::string out;
  // Joins the names as a sentence would: left, top and bottom become "left, top and bottom", and a
  // single edge stands alone.
  for (std::size_t i = 0; i < edges.size(); ++i)
    out += (i == 0 ? "" : i + 1 == edges.size() ? " and " : ", ") + edges[i];
  return out;
}

bool Visible(const GameObject& object) {
  // A scale of exactly 0 on one axis is enough to count as hidden; a tiny scale that is not 0
  // still counts as shown.
  const glm::vec3 s = object.transform().LossyScale();
  return s.x != 0.0f && s.y != 0.0f && s.z != 0.0f;
}

bool Pickable(const GameObject& object) {
  // One enabled collider is enough. An object without colliders, or with disabled ones alone, is
  // not pickable.
  std::vector<Collider*> colliders;
  object.GetComponents(colliders);
  return std::any_of(colliders.begin(), colliders.end(),
                     [](const Collider* c) { return c->enabled(); });
}

// Pixels per unit of a text's font size: the scale its canvas lays it out at, read from the
// nearest element (itself or above) whose height is its own, not its parent's.
float TextScale(const GameObject& object) {
  // Climbs from the text towards its canvas. An element whose vertical anchors differ is passed
  // over, because its sizeDelta.y is then relative to the parent's height. For example, an element
  // with sizeDelta.y 50 that is 25 pixels high on screen gives 0.5. Reaching the canvas, or an
  // object without a RectTransform, ends the climb with 1.
  for (const Transform* t = &object.transform(); t; t = t->Parent()) {
    const auto* rt = t->gameObject().GetComponent<RectTransform>();
    if (!rt || t->gameObject().GetComponent<Canvas>()) break;
    if (rt->anchorMin.y == rt->anchorMax.y && rt->sizeDelta.y > 0.0f)
      return rt->ScreenRect().Size().y / rt->sizeDelta.y;
  }
  return 1.0f;
}

}  // namespace

const std::vector<ScreenSize>& CheckedScreens() {
  static const std::vector<ScreenSize> screens = {
      {360, 640, true}, {390, 844, true}, {412, 915, true}, {768, 1024, false}, {1280, 800, false}};
  return screens;
}

void CheckLayout(const World& world, const ScreenSize& size, const LayoutOptions& options,
                 std::vector<std::string>& findings) {
  const glm::vec2 screen(static_cast<float>(size.width), static_cast<float>(size.height));
  const Camera* camera = Camera::Main(world);
  // Without a camera nothing can be projected, so this one finding ends the check, the text
  // heights included.
  if (!camera) {
    findings.push_back("has no main camera");
    return;
  }

  // What is in play: what the camera's framing counts, or without one every object that
  // shows something or is a place, UI and cameras aside.
  const CameraFit* fit = camera->gameObject().GetComponent<CameraFit>();
  const float placeRadius = fit ? fit->placeRadius : 0.4f;
  std::vector<GameObject*> objects;
  if (fit) {
    fit->PlayObjects(objects);
  } else {
    std::vector<GameObject*> all;
    world.scene().AllObjects(all);
    for (GameObject* o : all)
      if (o->activeInHierarchy() && !o->GetComponent<RectTransform>() &&
          !o->GetComponent<Canvas>() && !o->GetComponent<Camera>())
        objects.push_back(o);
  }

  std::vector<UiBlock> ui;
  NonModalUi(world, ui, false);
  // UI that is almost fully transparent hides nothing, so it is dropped before the cover test.
  std::erase_if(ui, [](const UiBlock& b) { return EffectiveAlpha(*b.object) < 0.01f; });

  for (const GameObject* object : objects) {
    glm::vec3 lo, hi;
    if (!Visible(*object) || !PlayBounds(*object, placeRadius, lo, hi)) continue;
    const bool pickable = Pickable(*object);
    bool behind = false;
    // The three bits of i choose the corners of the box: i = 5 takes hi.x, lo.y and hi.z. One
    // corner at or before the near plane is enough to set behind, since the projected rectangle
    // then says little about what is seen.
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
      if (camera->WorldToScreenPoint(corner).z <= camera->nearClipPlane) behind = true;
    }
    const Rect r = ScreenBounds(*camera, lo, hi);
    const bool inside = !behind && r.min.x >= -kSlack && r.min.y >= -kSlack &&
                        r.max.x <= screen.x + kSlack && r.max.y <= screen.y + kSlack;
    // No slack here: a rectangle that ends exactly at an edge is already outside.
    const bool outside =
        r.max.x <= 0.0f || r.min.x >= screen.x || r.max.y <= 0.0f || r.min.y >= screen.y;
    const std::string what = pickable ? "pickable " : "";
    // Neither wholly in nor wholly out means cut. The object gets this one finding and skips the
    // size and cover tests.
    if (!inside && !outside) {
      findings.push_back(what + Quoted(*object) + " is cut by the screen's " +
                         (behind ? std::string("camera plane") : EdgesPast(r, screen)) + " edge");
      continue;
    }
    if (outside) {
      // A piece or place wholly off the screen (a bolt further down the queue) is not cut;
      // what the player must pick is.
      if (pickable) findings.push_back(what + Quoted(*object) + " is off the screen");
      continue;
    }
    // The shorter side decides, so 40 by 18 is reported as 18.0. With the half pixel of slack,
    // 19.5 still passes.
    if (pickable && size.phone && std::min(r.Size().x, r.Size().y) + kSlack < kSmallestTarget)
      findings.push_back(what + Quoted(*object) + " is " +
                         Pixels(std::min(r.Size().x, r.Size().y)) + " px across (at least " +
                         Pixels(kSmallestTarget) + " to be tapped)");
    for (const UiBlock& block : ui) {
      // The overlap of the two rectangles. Where they are apart, b is below a on some axis and the
      // difference is negative, so the test fails by itself.
      const glm::vec2 a = glm::max(r.min, block.rect.min), b = glm::min(r.max, block.rect.max);
      if (b.x - a.x > kTouch && b.y - a.y > kTouch) {
        findings.push_back(what + Quoted(*object) + " is covered by " + Quoted(*block.object));
        // One covering block is reported per object, however many lie over it.
        break;
      }
    }
  }

  if (options.text && size.phone) {
    std::vector<GameObject*> all;
    world.scene().AllObjects(all);
    for (const GameObject* object : all) {
      const Text* text = object->GetComponent<Text>();
      if (!text || text->text.empty()) continue;
      // Font size times canvas scale: 24 at a scale of 0.5 is 12 pixels and passes. The 1e-3 below
      // absorbs float rounding at the limit.
      const float height = text->fontSize * TextScale(*object);
      if (height + 1e-3f < kSmallestText)
        findings.push_back("the text of " + Quoted(*object) + " is " + Pixels(height) +
                           " px high (at least " + Pixels(kSmallestText) + ")");
    }
  }
}

int RunScreenLint(const std::filesystem::path& content, std::ostream& out, std::ostream& err,
                  const LayoutOptions& options) {
  std::size_t problems = 0;
  int levels = 0;
  {
    // This host serves to read the content's problems and the number of scenes; it is gone before
    // the first level is opened.
    Host probe;
    probe.OpenContent(content);
    if (!probe.ContentProblems().empty()) {
      for (const std::string& p : probe.ContentProblems()) err << p << "\n";
      return 2;
    }
    levels = probe.scenes().SceneCount();
  }
  for (int index = 0; index < levels; ++index) {
    for (const ScreenSize& size : CheckedScreens()) {
      Host host;
      host.OpenContent(content);
      World& world = host.world();
      world.screenSize = {static_cast<float>(size.width), static_cast<float>(size.height)};
      // A fixed seed makes the level's random choices, and so the findings, repeat from run to
      // run.
      world.random().Seed(1);
      // The tutorial panel is shown once, over play; the look is at play itself.
      world.prefs().SetInt("HasSeenTutorial", 1);
      const std::string where = "content/" + host.scenes().SceneFile(index) + " at " +
                                std::to_string(size.width) + "x" + std::to_string(size.height);
      if (!world.LoadSceneNow(index)) {
        out << where << ": the level cannot be built\n";
        ++problems;
        continue;
      }
      constexpr double kDt = 1.0 / 60.0;
      // The 1e-9 keeps rounding in the summed t from adding a step: 5 seconds at 1/60 are 300
      // steps, even if the sum lands just under 5.
      for (double t = 0.0; t + 1e-9 < options.opening; t += kDt) world.Step(kDt);
      std::vector<std::string> findings;
      CheckLayout(world, size, options, findings);
      for (const std::string& f : findings) out << where << ": " << f << "\n";
      problems += findings.size();
    }
  }
  // The summary goes to err, so out carries nothing but the problems.
  err << "pieces lint --screens: " << levels << " levels at " << CheckedScreens().size()
      << " screen sizes, "
      << (problems == 0 ? std::string("no problems") : std::to_string(problems) + " problems")
      << "\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace pieces
