// Builds small scenes in code for the screenshot tests and the render benchmarks: a
// camera, meshes with materials, and UI elements. The kit owns the materials, so it must
// outlive every frame drawn of its world.
#pragma once

#include <deque>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace pieces::test {

// Adds ready-made objects to the scene of the world it is given and hands back the component a
// test is likely to adjust before drawing. The scene holds the objects, while the kit keeps their
// materials and a reference to the world, so declare it after the world. UI is built from the
// outside in: a canvas first, then elements that take its transform, or another element's, as
// their parent.
class SceneKit {
 public:
  explicit SceneKit(World& world) : world_(world) {}

  Camera* AddCamera(glm::vec3 position, glm::vec3 target, bool orthographic = false) {
    GameObject* o = world_.scene().CreateGameObject("Main Camera");
    o->tag = "MainCamera";
    o->transform().SetPosition(position);
    // Comes after SetPosition, because the direction to the target depends on where the camera
    // stands.
    o->transform().LookAt(target);
    auto* c = o->AddComponent<Camera>();
    c->orthographic = orthographic;
    c->backgroundColor = {0.55f, 0.75f, 0.95f, 1.0f};
    return c;
  }

  // Each call makes a new material, even for a name already used, so recolouring one mesh leaves
  // the others alone.
  Material* AddMaterial(const std::string& name, Color color) {
    return &materials_.emplace_back(name, color);
  }

  MeshRenderer* AddMesh(const std::string& name, const char* mesh, Color color, glm::vec3 position,
                        glm::vec3 scale = glm::vec3(1.0f), glm::vec3 euler = glm::vec3(0.0f),
                        Transform* parent = nullptr) {
    GameObject* o = world_.scene().CreateGameObject(name, parent);
    o->transform().SetPosition(position);
    o->transform().SetLocalScale(scale);
    o->transform().SetEulerAngles(euler);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = Mesh::Builtin(mesh);
    r->sharedMaterial = AddMaterial(name, color);
    return r;
  }

  GameObject* AddCanvas(int sortingOrder = 0) {
    GameObject* o = world_.scene().CreateGameObject("Canvas");
    o->AddComponent<RectTransform>();
    o->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return o;
  }

  // An element placed by its centre in screen pixels (anchored at the bottom left).
  GameObject* AddElement(const std::string& name, Transform* parent, glm::vec2 centre,
                         glm::vec2 size) {
    GameObject* o = world_.scene().CreateGameObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    // With both anchors on one point, sizeDelta is the full size, and the middle pivot makes
    // anchoredPosition the centre. Centre (195, 400) and size (300, 30) cover x 45 to 345 and y
    // 385 to 415. Inside another element, the centre counts from that element's corner.
    rt->anchorMin = rt->anchorMax = glm::vec2(0.0f);
    rt->pivot = glm::vec2(0.5f);
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return o;
  }

  Image* AddImage(const std::string& name, Transform* parent, glm::vec2 centre, glm::vec2 size,
                  Color color, float cornerRadius = 0.0f) {
    auto* image = AddElement(name, parent, centre, size)->AddComponent<Image>();
    image->color = color;
    image->cornerRadius = cornerRadius;
    return image;
  }

  Text* AddText(const std::string& name, Transform* parent, glm::vec2 centre, glm::vec2 size,
                const std::string& text, float fontSize, Color color) {
    auto* t = AddElement(name, parent, centre, size)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    return t;
  }

 private:
  World& world_;
  // A deque, because growing it at the end leaves existing elements in place. Renderers hold
  // pointers to these materials, which a growing vector would leave dangling.
  std::deque<Material> materials_;
};

}  // namespace pieces::test
