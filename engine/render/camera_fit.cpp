#include "engine/render/camera_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/reflect_types.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/render.h"

namespace pieces {

namespace {

// A panel that covers this much of the screen is modal: it is shown over play, not beside it.
constexpr float kModalCover = 0.9f;

bool Overlaps(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

Rect Intersect(const Rect& a, const Rect& b) {
  return {glm::max(a.min, b.min), glm::min(a.max, b.max)};
}

float Area(const Rect& r) {
  const glm::vec2 s = glm::max(r.Size(), glm::vec2(0.0f));
  return s.x * s.y;
}

bool Listed(const std::vector<Ref<GameObject>>& list, const GameObject& object) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Ref<GameObject>& r) { return r.Get() == &object; });
}

void AddCorners(const glm::vec3& min, const glm::vec3& max, std::vector<glm::vec3>& out) {
  for (int i = 0; i < 8; ++i)
    out.emplace_back((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
}

// Walks a UI subtree; shift moves rectangles of elements waiting to slide in to their rest.
void WalkUi(const GameObject& object, glm::vec2 shift, const Rect& screen, bool atRest,
            std::vector<UiBlock>& out) {
  if (!object.activeSelf()) return;
  if (const auto* rt = object.GetComponent<RectTransform>()) {
    Rect rect = rt->ScreenRect();
    if (Area(Intersect(rect, screen)) >= kModalCover * Area(screen)) return;
    rect.min += shift;
    rect.max += shift;
    const bool edgeAnchored =
        rt->anchorMin.x == rt->anchorMax.x && (rt->anchorMin.x == 0.0f || rt->anchorMin.x == 1.0f);
    const bool offScreen = rect.max.x <= screen.min.x || rect.min.x >= screen.max.x;
    if (atRest && edgeAnchored && offScreen) {
      // The anchored position is in canvas units; the rectangles are in screen pixels.
      const Canvas* canvas = object.GetComponentInParent<Canvas>();
      const float slide = rt->anchoredPosition.x * (canvas ? canvas->ScaleFactor() : 1.0f);
      shift.x -= slide;
      rect.min.x -= slide;
      rect.max.x -= slide;
    }
    if (object.GetComponent<Image>() || object.GetComponent<Text>() ||
        object.GetComponent<Slider>())
      out.push_back({&object, rect});
  }
  for (const Transform* child : object.transform().Children())
    WalkUi(child->gameObject(), shift, screen, atRest, out);
}

bool IsUiOrCamera(const GameObject& object) {
  return object.GetComponent<RectTransform>() || object.GetComponent<Canvas>() ||
         object.GetComponent<Camera>();
}

}  // namespace

Rect SafeArea(const World& world) {
  const glm::vec2 size = world.screenSize;
  const glm::vec4 in = glm::max(world.safeInsets, glm::vec4(0.0f));
  Rect r{{in.x, in.y}, {size.x - in.z, size.y - in.w}};
  if (r.max.x - r.min.x < 1.0f || r.max.y - r.min.y < 1.0f) r = {{0.0f, 0.0f}, size};
  return r;
}

void NonModalUi(const World& world, std::vector<UiBlock>& out, bool atRest) {
  const Rect screen{{0.0f, 0.0f}, world.screenSize};
  // The canvases in hierarchy order, as a walk over the scene would find them; those in
  // roots that have not woken yet (the camera fits as it wakes) among them.
  std::vector<Component*> kept;
  world.scene().KeptComponents(kept);
  for (Component* c : kept) {
    const Canvas* canvas = ComponentAs<Canvas>(c);
    if (!canvas) continue;
    for (const Transform* child : canvas->transform().Children())
      WalkUi(child->gameObject(), glm::vec2(0.0f), screen, atRest, out);
  }
}

Rect FreeArea(const Rect& safe, const std::vector<UiBlock>& blocks) {
  Rect free = safe;
  for (const UiBlock& block : blocks) {
    const Rect r = Intersect(block.rect, free);
    if (r.max.x <= r.min.x || r.max.y <= r.min.y) continue;
    const glm::vec2 size = free.Size();
    const float top = (free.max.y - r.min.y) * size.x;
    const float bottom = (r.max.y - free.min.y) * size.x;
    const float left = (r.max.x - free.min.x) * size.y;
    const float right = (free.max.x - r.min.x) * size.y;
    const float least = std::min({top, bottom, left, right});
    if (least == top)
      free.max.y = r.min.y;
    else if (least == bottom)
      free.min.y = r.max.y;
    else if (least == left)
      free.min.x = r.max.x;
    else
      free.max.x = r.min.x;
  }
  return free;
}

bool PlayBounds(const GameObject& object, float placeRadius, glm::vec3& min, glm::vec3& max) {
  min = glm::vec3(std::numeric_limits<float>::infinity());
  max = -min;
  bool any = false;
  for (const auto& c : object.Components()) {
    const auto* renderer = ComponentAs<MeshRenderer>(c.get());
    if (!renderer || !renderer->enabled()) continue;
    glm::vec3 lo, hi;
    renderer->WorldBounds(lo, hi);
    min = glm::min(min, lo);
    max = glm::max(max, hi);
    any = true;
  }
  if (any) return true;
  // A place: a bare transform with nothing below it (a slot, a drop point).
  const bool bare = object.Components().size() == 1 && object.transform().ChildCount() == 0;
  if (!bare) return false;
  const glm::vec3 p = object.transform().Position();
  min = p - glm::vec3(placeRadius);
  max = p + glm::vec3(placeRadius);
  return true;
}

Rect ScreenBounds(const Camera& camera, const glm::vec3& min, const glm::vec3& max) {
  Rect r{glm::vec2(std::numeric_limits<float>::infinity()),
         glm::vec2(-std::numeric_limits<float>::infinity())};
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                           (i & 4) ? max.z : min.z);
    const glm::vec2 p(camera.WorldToScreenPoint(corner));
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
  }
  return r;
}

namespace {

// What every group's reduction reads of the camera: its axes and the slopes of its frustum.
// FitCamera moves the camera and sets its size, which none of these depends on, so a
// group's span stays valid across refits of the same camera on the same screen.
struct FitAxes {
  glm::vec2 screen{0.0f};
  glm::vec3 r{0.0f}, u{0.0f}, f{0.0f};
  float aspect = 1.0f, tanX = 0.0f, tanY = 0.0f;
  bool orthographic = false;
};

// Per group: its area in normalised device coordinates, and the reach of its points.
struct Span {
  static constexpr float inf = std::numeric_limits<float>::infinity();
  glm::vec2 n0{0.0f}, n1{0.0f};
  glm::vec3 lo{inf}, hi{-inf};  // orthographic: extents along the camera's axes
  float hR = -inf, hL = -inf, hT = -inf, hB = -inf;  // perspective: see Solve
  float L = 0, R = 0, B = 0, T = 0;
  bool any = false;  // a point was added
};

// False when the camera has no screen to fit to.
bool MakeAxes(const Camera& camera, FitAxes& a) {
  a.screen = camera.ScreenSize();
  if (a.screen.x <= 0.0f || a.screen.y <= 0.0f) return false;
  const glm::quat q = camera.transform().Rotation();
  a.r = q * glm::vec3(1, 0, 0);
  a.u = q * glm::vec3(0, 1, 0);
  a.f = q * glm::vec3(0, 0, 1);
  a.aspect = a.screen.x / a.screen.y;
  a.tanY = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  a.tanX = a.tanY * a.aspect;
  a.orthographic = camera.orthographic;
  return true;
}

// A span for the screen rectangle area; false when the rectangle is empty.
bool BeginSpan(const FitAxes& a, const Rect& area, Span& s) {
  s = Span{};
  s.n0 = 2.0f * area.min / a.screen - 1.0f;
  s.n1 = 2.0f * area.max / a.screen - 1.0f;
  if (!(s.n1.x > s.n0.x) || !(s.n1.y > s.n0.y)) return false;
  s.L = s.n0.x * a.tanX, s.R = s.n1.x * a.tanX, s.B = s.n0.y * a.tanY, s.T = s.n1.y * a.tanY;
  return true;
}

// Each projection gathers only what its solution reads. The reductions are maxima and
// minima, so the order in which points come makes no difference to the result.
inline void AddPoint(const FitAxes& a, Span& s, const glm::vec3& p) {
  const glm::vec3 c(glm::dot(a.r, p), glm::dot(a.u, p), glm::dot(a.f, p));
  if (a.orthographic) {
    s.lo = glm::min(s.lo, c);
    s.hi = glm::max(s.hi, c);
  } else {
    s.hR = std::max(s.hR, c.x - s.R * c.z);
    s.hL = std::max(s.hL, s.L * c.z - c.x);
    s.hT = std::max(s.hT, c.y - s.T * c.z);
    s.hB = std::max(s.hB, s.B * c.z - c.y);
  }
  s.any = true;
}

// The eight corners of the box, in the order AddCorners gives them.
inline void AddBox(const FitAxes& a, Span& s, const glm::vec3& min, const glm::vec3& max) {
  for (int i = 0; i < 8; ++i)
    AddPoint(a, s,
             glm::vec3((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z));
}

void Solve(Camera& camera, const FitAxes& axes, const std::vector<Span>& spans) {
  if (spans.empty()) return;
  constexpr float inf = Span::inf;
  Transform& pose = camera.transform();
  const glm::vec3 r = axes.r, u = axes.u, f = axes.f;
  const float aspect = axes.aspect;
  float alpha = 0.0f, beta = 0.0f, gamma = glm::dot(f, pose.Position());
  if (camera.orthographic) {
    // In the camera's axes a point lies at (x - alpha) / (size * aspect) across the screen:
    // every pair of groups bounds the size from below.
    float size = 1e-3f;
    for (const Span& a : spans)
      for (const Span& b : spans) {
        size = std::max(size, (a.hi.x - b.lo.x) / (aspect * (a.n1.x - b.n0.x)));
        size = std::max(size, (a.hi.y - b.lo.y) / (a.n1.y - b.n0.y));
      }
    camera.orthographicSize = size;
    const float hx = size * aspect;
    float aLo = -inf, aHi = inf, bLo = -inf, bHi = inf, nearest = inf;
    for (const Span& s : spans) {
      aLo = std::max(aLo, s.hi.x - s.n1.x * hx);
      aHi = std::min(aHi, s.lo.x - s.n0.x * hx);
      bLo = std::max(bLo, s.hi.y - s.n1.y * size);
      bHi = std::min(bHi, s.lo.y - s.n0.y * size);
      nearest = std::min(nearest, s.lo.z);
    }
    alpha = 0.5f * (aLo + aHi);
    beta = 0.5f * (bLo + bHi);
    // Keep the camera's own distance unless the play area would reach its near plane.
    gamma = std::min(gamma, nearest - camera.nearClipPlane - 1.0f);
  } else {
    // Each edge of an area is a plane through the camera. With the camera at
    // alpha r + beta u + gamma f, a point (x, y, z) in those axes lies inside the right edge
    // when alpha - R gamma >= x - R z, inside the left one when L gamma - alpha >= L z - x
    // (hR, hL are the largest right-hand sides). Any right edge against any left edge bounds
    // gamma from above (the camera can come no nearer); across the axis that does not bind,
    // the camera stands midway between its limits.
    gamma = inf;
    for (const Span& a : spans)
      for (const Span& b : spans) {
        gamma = std::min(gamma, -(a.hR + b.hL) / (a.R - b.L));
        gamma = std::min(gamma, -(a.hT + b.hB) / (a.T - b.B));
      }
    float aLo = -inf, aHi = inf, bLo = -inf, bHi = inf;
    for (const Span& s : spans) {
      aLo = std::max(aLo, s.hR + s.R * gamma);
      aHi = std::min(aHi, s.L * gamma - s.hL);
      bLo = std::max(bLo, s.hT + s.T * gamma);
      bHi = std::min(bHi, s.B * gamma - s.hB);
    }
    alpha = 0.5f * (aLo + aHi);
    beta = 0.5f * (bLo + bHi);
  }
  pose.SetPosition(alpha * r + beta * u + gamma * f);
}

}  // namespace

void FitCamera(Camera& camera, const std::vector<FitGroup>& groups) {
  FitAxes axes;
  if (!MakeAxes(camera, axes)) return;
  std::vector<Span> spans;
  for (const FitGroup& g : groups) {
    Span s;
    if (g.points.empty() || !BeginSpan(axes, g.area, s)) continue;
    for (const glm::vec3& p : g.points) AddPoint(axes, s, p);
    spans.push_back(s);
  }
  Solve(camera, axes, spans);
}

void CameraFit::Reflect(TypeBuilder<CameraFit>& t) {
  t.Field("include", &CameraFit::include)
      .Field("exclude", &CameraFit::exclude)
      .Field("row", &CameraFit::row)
      .Field("rowShown", &CameraFit::rowShown)
      .Field("margin", &CameraFit::margin)
      .Field("placeRadius", &CameraFit::placeRadius);
}

void CameraFit::Awake() {
  Fit();
}

void CameraFit::LateUpdate() {
  if (settled_ && fitted_ && world().screenSize == fittedScreen_ &&
      world().safeInsets == fittedInsets_)
    return;
  settled_ = true;
  Fit();
}

Rect CameraFit::FitArea() const {
  std::vector<UiBlock> blocks;
  NonModalUi(world(), blocks, true);
  return WithMargin(FreeArea(SafeArea(world()), blocks));
}

Rect CameraFit::WithMargin(Rect area) const {
  const Rect safe = SafeArea(world());
  const glm::vec2 s = safe.Size();
  const float m = std::max(0.0f, margin) * std::min(s.x, s.y);
  area.min += m;
  area.max -= m;
  if (area.max.x - area.min.x < 1.0f || area.max.y - area.min.y < 1.0f) {
    area = {safe.min + m, safe.max - m};
    if (area.max.x - area.min.x < 1.0f || area.max.y - area.min.y < 1.0f) area = safe;
  }
  return area;
}

template <class Visit>
void CameraFit::ForEachPlayObject(Visit&& visit) const {
  std::vector<GameObject*> stack;
  if (include.empty()) {
    for (Transform* root : world().scene().Roots()) stack.push_back(&root->gameObject());
  } else {
    for (const Ref<GameObject>& r : include)
      if (GameObject* o = r.Get()) stack.push_back(o);
  }
  std::reverse(stack.begin(), stack.end());
  // The objects of a large board are cold by the time a fit walks them, and a walk from
  // pointer to pointer waits on memory at every object. The objects a few places down the
  // stack are most often the next ones visited (a board's cells are mostly leaves), so
  // what the walk reads of them is asked for ahead, in stages: the object, then its
  // component list and transform, then its components. Only a hint: a wrong guess costs
  // a little bandwidth and changes nothing.
  constexpr std::size_t kObject = 8, kParts = 4, kComponents = 2;
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    const std::size_t left = stack.size();
    if (left >= kObject) __builtin_prefetch(&stack[left - kObject]->Components());
    if (left >= kParts) {
      const GameObject& ahead = *stack[left - kParts];
      __builtin_prefetch(ahead.Components().data());
      __builtin_prefetch(&ahead.transform());
    }
    if (left >= kComponents)
      for (const auto& c : stack[left - kComponents]->Components()) __builtin_prefetch(c.get());
    if (!object->activeInHierarchy() || Listed(exclude, *object) || IsUiOrCamera(*object)) continue;
    visit(object);
    const auto& children = object->transform().Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back(&(*it)->gameObject());
  }
}

void CameraFit::PlayObjects(std::vector<GameObject*>& out) const {
  ForEachPlayObject([&](GameObject* object) { out.push_back(object); });
}

void CameraFit::Fit() {
  Camera* camera = gameObject().GetComponent<Camera>();
  if (!camera) {
    if (!fitted_) Log::Warning("CameraFit on \"" + gameObject().Path() + "\" has no Camera");
    fitted_ = true;
    return;
  }
  fitted_ = true;
  fittedScreen_ = world().screenSize;
  fittedInsets_ = world().safeInsets;

  // The row's children past the first rowShown are kept apart: each counts only once the
  // frame would cut it.
  const GameObject* queue = row.Get();
  std::vector<GameObject*> tail;  // row members not counted yet, with their subtrees
  if (queue) {
    int shown = 0;
    for (const Transform* child : queue->transform().Children()) {
      GameObject& member = child->gameObject();
      if (!member.activeInHierarchy()) continue;
      if (shown++ < rowShown) continue;
      tail.push_back(&member);
    }
  }
  const auto inTail = [&](const GameObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->Parent())
      if (std::find(tail.begin(), tail.end(), &t->gameObject()) != tail.end()) return true;
    return false;
  };

  // The main group keeps the margin. Row members taken in keep at most half of it, and less
  // than half the gap the screen shows between a member and the next, so that the member
  // after the last one taken in stays wholly off the screen.
  std::vector<FitGroup> groups(2);
  std::vector<UiBlock> blocks;
  NonModalUi(world(), blocks, true);
  const Rect shownArea = FreeArea(SafeArea(world()), blocks);
  groups[0].area = WithMargin(shownArea);
  float tailMargin = std::max(0.0f, 0.5f * (groups[0].area.min.x - shownArea.min.x));
  const auto setTailArea = [&] {
    groups[1].area = {shownArea.min + tailMargin, shownArea.max - tailMargin};
  };
  setTailArea();
  // The main group's reach is gathered in one walk over the scene, straight from each
  // object's bounds: no list of objects or corners is made for it. Its span holds across
  // the refits below, which move the camera but keep its axes and its screen.
  FitAxes axes;
  const bool canFit = MakeAxes(*camera, axes);
  Span mainSpan;
  const bool mainArea = canFit && BeginSpan(axes, groups[0].area, mainSpan);
  std::vector<GameObject*> objects;  // with a row only: the row's members are looked up in it
  if (!tail.empty()) objects.reserve(world().scene().ObjectCount());
  glm::vec3 lo, hi;
  ForEachPlayObject([&](GameObject* object) {
    if (!tail.empty()) {
      objects.push_back(object);
      if (inTail(*object)) return;
    }
    if (mainArea && PlayBounds(*object, placeRadius, lo, hi)) AddBox(axes, mainSpan, lo, hi);
  });
  const auto Refit = [&] {
    if (!canFit) return;
    std::vector<Span> spans;
    if (mainSpan.any) spans.push_back(mainSpan);
    Span s;
    if (!groups[1].points.empty() && BeginSpan(axes, groups[1].area, s)) {
      for (const glm::vec3& p : groups[1].points) AddPoint(axes, s, p);
      spans.push_back(s);
    }
    Solve(*camera, axes, spans);
  };
  Refit();

  const auto CornersOf = [&](const GameObject* member, std::vector<glm::vec3>& out) {
    for (const GameObject* object : objects) {
      bool inMember = false;
      for (const Transform* t = &object->transform(); t && !inMember; t = t->Parent())
        inMember = &t->gameObject() == member;
      if (inMember && PlayBounds(*object, placeRadius, lo, hi)) AddCorners(lo, hi, out);
    }
  };
  const auto OnScreen = [&](const std::vector<glm::vec3>& corners) {
    Rect r{glm::vec2(std::numeric_limits<float>::infinity()),
           glm::vec2(-std::numeric_limits<float>::infinity())};
    for (const glm::vec3& p : corners) {
      const glm::vec2 sp(camera->WorldToScreenPoint(p));
      r.min = glm::min(r.min, sp);
      r.max = glm::max(r.max, sp);
    }
    return r;
  };
  // A row member that the frame cuts is taken in whole, and the fit is made again, until
  // every member is wholly on the free part of the screen or wholly off the screen.
  const Rect screen{{0.0f, 0.0f}, world().screenSize};
  for (bool changed = true; changed && !tail.empty();) {
    changed = false;
    for (auto it = tail.begin(); it != tail.end(); ++it) {
      std::vector<glm::vec3> corners;
      CornersOf(*it, corners);
      if (corners.empty()) continue;
      const Rect s = OnScreen(corners);
      const bool whole = s.min.x >= shownArea.min.x - 0.5f && s.max.x <= shownArea.max.x + 0.5f &&
                         s.min.y >= shownArea.min.y - 0.5f && s.max.y <= shownArea.max.y + 0.5f;
      if (whole || !Overlaps(s, screen)) continue;
      if (it + 1 != tail.end()) {
        std::vector<glm::vec3> next;
        CornersOf(*(it + 1), next);
        if (!next.empty()) {
          const Rect n = OnScreen(next);
          const float gap = std::max(
              {n.min.x - s.max.x, s.min.x - n.max.x, n.min.y - s.max.y, s.min.y - n.max.y, 0.0f});
          tailMargin = std::min(tailMargin, 0.45f * gap);
          setTailArea();
        }
      }
      groups[1].points.insert(groups[1].points.end(), corners.begin(), corners.end());
      tail.erase(it);
      Refit();
      changed = true;
      break;
    }
  }
}

}  // namespace pieces
