// A scene with something of everything the renderer draws, arranged like a level of the
// games: a board with bolts and stacked nuts, hex tiles, a few other shapes, a line, a
// burst of confetti, and a UI with a title, a progress bar and a button. The screenshot
// test writes it out for people to look at; the benchmark draws a busier version.
#pragma once

#include <cmath>
#include <string>

#include "scene_kit.h"

namespace pieces::test {

inline const Color kNutColors[] = {{0.93f, 0.30f, 0.33f, 1}, {0.25f, 0.60f, 0.95f, 1},
                                   {0.99f, 0.78f, 0.22f, 1}, {0.35f, 0.80f, 0.45f, 1},
                                   {0.70f, 0.45f, 0.92f, 1}, {1.00f, 0.55f, 0.20f, 1}};

// bolts x nutsPerBolt nuts on bolts, a row of hex tiles, and props. With
// extraRows > 0, more rows of tiles fill the back of the board (for a busy frame).
inline void BuildShowcase(World& world, SceneKit& kit, int bolts = 4, int nutsPerBolt = 3,
                          int extraRows = 0) {
  kit.AddCamera({0.0f, 9.5f, -10.5f}, {0.0f, 0.5f, 0.9f})->fieldOfView = 50.0f;
  kit.AddMesh("Ground", "plane", {0.93f, 0.90f, 0.84f, 1.0f}, {0, 0, 0}, {1.2f, 1, 1.6f});
  kit.AddMesh("Board", "cube", {0.55f, 0.40f, 0.30f, 1.0f}, {0, 0.1f, 0}, {6.0f, 0.2f, 3.0f});
  for (int b = 0; b < bolts; ++b) {
    const float x = (static_cast<float>(b) - 0.5f * static_cast<float>(bolts - 1)) * 1.4f;
    kit.AddMesh("Bolt " + std::to_string(b), "bolt", {0.78f, 0.80f, 0.84f, 1.0f}, {x, 0.2f, 0},
                glm::vec3(0.9f, 1.1f, 0.9f));
    for (int n = 0; n < nutsPerBolt; ++n)
      kit.AddMesh("Nut " + std::to_string(b) + "." + std::to_string(n), "nut",
                  kNutColors[(b * 2 + n) % 6], {x, 0.55f + 0.34f * static_cast<float>(n), 0},
                  glm::vec3(0.8f, 1.0f, 0.8f), {0, 15.0f * static_cast<float>(n + b), 0});
  }
  for (int row = 0; row <= extraRows; ++row)
    for (int i = 0; i < 7; ++i) {
      const float x = (static_cast<float>(i) - 3.0f) * 0.9f + (row % 2 ? 0.45f : 0.0f);
      kit.AddMesh("Tile " + std::to_string(row) + "." + std::to_string(i), "hexPrism",
                  kNutColors[(i + row) % 6],
                  {x, 0.1f, row == 0 ? -2.4f : 3.0f + 0.78f * static_cast<float>(row)},
                  glm::vec3(0.85f), {0, 30.0f, 0});
    }
  kit.AddMesh("Sphere", "sphere", {0.95f, 0.35f, 0.55f, 1.0f}, {-2.6f, 0.6f, 2.0f});
  kit.AddMesh("Capsule", "capsule", {0.30f, 0.75f, 0.70f, 1.0f}, {-1.2f, 0.7f, 2.2f},
              glm::vec3(0.5f));
  kit.AddMesh("Cylinder", "cylinder", {0.98f, 0.75f, 0.25f, 1.0f}, {1.3f, 0.6f, 2.2f},
              glm::vec3(0.6f, 0.4f, 0.6f));
  kit.AddMesh("Box", "cube", {0.40f, 0.55f, 0.95f, 1.0f}, {2.7f, 0.6f, 2.0f}, glm::vec3(0.8f),
              {0, 25.0f, 0});
  kit.AddMesh("Card", "quad", {1.0f, 1.0f, 1.0f, 0.85f}, {0.0f, 1.0f, 3.0f},
              glm::vec3(1.4f, 0.9f, 1.0f), {-20.0f, 0, 0});

  GameObject* line = world.scene().CreateGameObject("Line");
  auto* lr = line->AddComponent<LineRenderer>();
  lr->width = 0.08f;
  lr->color = {0.25f, 0.55f, 1.0f, 0.9f};
  for (int i = 0; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24.0f;
    lr->positions.push_back({-2.1f + 4.2f * t, 2.3f + 0.5f * std::sin(t * 3.14159f), 0.0f});
  }

  GameObject* fx = world.scene().CreateGameObject("Confetti");
  fx->transform().SetPosition({0.0f, 2.5f, 0.5f});
  auto* effect = fx->AddComponent<ParticleEffect>();
  effect->kind = ParticleKind::Confetti;
  effect->count = 70;
  effect->size = 0.14f;
  effect->duration = 2.0f;

  const glm::vec2 screen = world.screenSize;
  GameObject* canvas = kit.AddCanvas();
  Transform* root = &canvas->transform();
  kit.AddImage("Top Bar", root, {screen.x * 0.5f, screen.y - 60.0f}, {screen.x - 32.0f, 84.0f},
               {0.16f, 0.18f, 0.27f, 0.88f}, 22.0f);
  kit.AddText("Title", root, {screen.x * 0.5f, screen.y - 48.0f}, {screen.x - 60.0f, 40.0f},
              "Level 12", 34.0f, {1, 1, 1, 1});
  GameObject* bar = kit.AddElement("Progress", root, {screen.x * 0.5f, screen.y - 86.0f},
                                   {screen.x - 120.0f, 12.0f});
  auto* slider = bar->AddComponent<Slider>();
  slider->value = 0.62f;
  slider->backgroundColor = {1, 1, 1, 0.25f};
  slider->fillColor = {0.42f, 0.88f, 0.52f, 1.0f};
  kit.AddImage("Button", root, {screen.x * 0.5f, 90.0f}, {220.0f, 72.0f},
               {0.98f, 0.62f, 0.20f, 1.0f}, 36.0f);
  kit.AddText("Button Label", root, {screen.x * 0.5f, 90.0f}, {200.0f, 60.0f}, "Next", 32.0f,
              {1, 1, 1, 1});
  kit.AddText("Hint", root, {screen.x * 0.5f, 170.0f}, {screen.x - 40.0f, 60.0f},
              "Tap a bolt, then another to move the top nut", 18.0f, {0.2f, 0.2f, 0.25f, 1});

  world.Step(1.0 / 60.0);
  effect->Play();
  for (int i = 0; i < 30; ++i) world.Step(1.0 / 60.0);
}

}  // namespace pieces::test
