#include "engine/render/render.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"

namespace pieces {

namespace {
bool IsMainCandidate(const Camera& camera, const World& world) {
  const GameObject& object = camera.gameObject();
  return camera.enabled() && object.tag == "MainCamera" && &object.scene() == &world.scene() &&
         object.activeInHierarchy();
}
}  // namespace

Camera* Camera::Main(const World& world) {
  // The world lists its cameras, so the answer needs no search of the scene (a game asks
  // for it on every frame the pointer is held, over boards of thousands of objects).
  Camera* found = nullptr;
  bool several = false;
  for (const Ref<Camera>& ref : world.cameras()) {
    Camera* c = ref.Get();
    if (!c || !IsMainCandidate(*c, world)) continue;
    if (found) {
      several = true;
      break;
    }
    found = c;
  }
  if (found && !several) return found;
  // The scene's own order decides between several (the list is in waking order, not
  // hierarchy order), and when none is listed: a camera whose object is being created has
  // not woken yet, and a creation step run before its own may ask for it.
  std::vector<Camera*> inScene;
  world.scene().FindObjectsOfType(inScene);
  for (Camera* c : inScene)
    if (IsMainCandidate(*c, world)) return c;
  return nullptr;
}

void Camera::Awake() {
  world().cameras().emplace_back(this);
}

void Camera::OnDestroy() {
  std::erase_if(world().cameras(), [this](const Ref<Camera>& c) { return c == this; });
}

glm::vec2 Camera::ScreenSize() const {
  return world().screenSize;
}

glm::mat4 Camera::ViewMatrix() const {
  // Rotation and translation only: scale on a camera does not change what it sees.
  const Transform& t = transform();
  const glm::mat4 pose =
      glm::translate(glm::mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  return glm::inverse(pose);
}

glm::mat4 Camera::ProjectionMatrix() const {
  const glm::vec2 size = ScreenSize();
  const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
  if (orthographic) {
    const float h = orthographicSize;
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(glm::vec2 p) const {
  const glm::vec2 size = ScreenSize();
  const glm::vec2 ndc = glm::vec2(2.0f * p.x / size.x - 1.0f, 2.0f * p.y / size.y - 1.0f);
  const glm::mat4 inv = glm::inverse(ProjectionMatrix() * ViewMatrix());
  glm::vec4 nearPoint = inv * glm::vec4(ndc, -1.0f, 1.0f);
  glm::vec4 farPoint = inv * glm::vec4(ndc, 1.0f, 1.0f);
  nearPoint /= nearPoint.w;
  farPoint /= farPoint.w;
  return {glm::vec3(nearPoint), glm::normalize(glm::vec3(farPoint - nearPoint))};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix() * view;
  const glm::vec2 size = ScreenSize();
  const glm::vec2 ndc = std::abs(clip.w) > 1e-12f ? glm::vec2(clip) / clip.w : glm::vec2(0.0f);
  return {(ndc.x + 1.0f) * 0.5f * size.x, (ndc.y + 1.0f) * 0.5f * size.y, view.z};
}

void MeshRenderer::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  const glm::vec3 lo = mesh ? mesh->boundsMin : glm::vec3(-0.5f);
  const glm::vec3 hi = mesh ? mesh->boundsMax : glm::vec3(0.5f);
  const glm::mat4& m = transform().LocalToWorld();
  min = glm::vec3(INFINITY);
  max = glm::vec3(-INFINITY);
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
    min = glm::min(min, w);
    max = glm::max(max, w);
  }
}

void LineRenderer::SetPosition(int index, const glm::vec3& p) {
  if (index >= 0 && index < positionCount()) positions[static_cast<std::size_t>(index)] = p;
}

}  // namespace pieces
