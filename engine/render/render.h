// What the renderer draws, as data: cameras, mesh renderers, line renderers. No GL here.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/render/assets.h"

namespace pieces {

template <class C>
class TypeBuilder;
class World;

struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;  // unit length
};

class Camera final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  bool orthographic = false;
  float fieldOfView = 60.0f;      // vertical, degrees
  float orthographicSize = 5.0f;  // half the view's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.55f, 0.75f, 0.95f, 1.0f};

  // The main camera of the world: the first camera, in hierarchy order, that is enabled,
  // on an active object of the active scene, and tagged "MainCamera"; nullptr when there is
  // none. Picking (Physics::PickAt), the renderer and the games all use this one rule.
  static Camera* Main(const World& world);

  void Awake() override;
  void OnDestroy() override;

  // Screen pixels (origin bottom left, y up) of the world's screen size.
  Ray ScreenPointToRay(glm::vec2 screenPoint) const;
  // x, y in screen pixels; z the distance in front of the camera along its forward axis.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::mat4 ViewMatrix() const;
  // Camera space looks down +Z; clip space in OpenGL's convention.
  glm::mat4 ProjectionMatrix() const;
  glm::vec2 ScreenSize() const;
  static void Reflect(TypeBuilder<Camera>& t);
};

class MeshRenderer final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  const Mesh* mesh = nullptr;
  Material* sharedMaterial = nullptr;
  // Bounds of the mesh in world space (an axis-aligned box around the transformed bounds).
  void WorldBounds(glm::vec3& min, glm::vec3& max) const;
  static void Reflect(TypeBuilder<MeshRenderer>& t);
};

class LineRenderer final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  std::vector<glm::vec3> positions;  // world points
  float width = 0.1f;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int count) {
    positions.resize(count < 0 ? 0u : static_cast<std::size_t>(count));
  }
  void SetPosition(int index, const glm::vec3& p);
  static void Reflect(TypeBuilder<LineRenderer>& t);
};

}  // namespace pieces
