// A level in a World with an orthographic main camera looking along +Z, and the pointer
// helpers the scenario tests drive it with (one frame is 1/120 s).
#pragma once

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/assets.h"
#include "engine/render/render.h"
#include "game/register_games.h"

namespace pieces::smallgames {

// Sets up the scene that the scenario tests share and moves it forward in fixed frames. Pointer
// helpers queue events and then step the world, so every press, release or tap costs one frame,
// and the tests wait for tweens with StepFor, which turns seconds into frames. Log lines are
// captured, so a test can count them as evidence of what the game did.
inline constexpr double kFrame = 1.0 / 120.0;

// The first frame (counted from 1 after now) at which seconds have passed, with the
// engine's tolerance.
inline int FramesFor(double seconds) {
  int k = 0;
  double t = 0.0;
  // Adds up frames as a running clock would: 0.16 s is 19.2 frames and gives 20. The tolerance
  // keeps a rounding error in the sum from adding a frame, so 0.2 s gives 24. Zero or less gives
  // 0.
  while (t < seconds - 1e-6) {
    t += kFrame;
    ++k;
  }
  return k;
}

class LevelTest : public ::testing::Test {
 protected:
  LevelTest() : sink_(log) {
    RegisterGameComponents();
    GameObject* cameraObject = Make("Main Camera", {0.0f, 0.0f, -20.0f});
    cameraObject->tag = "MainCamera";
    camera = cameraObject->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 12.0f;
  }

  GameObject* Make(std::string name, glm::vec3 position, GameObject* parent = nullptr,
                   std::string tag = "Untagged") {
    GameObject* object =
        world.scene().CreateGameObject(std::move(name), parent ? &parent->transform() : nullptr);
    object->tag = std::move(tag);
    // The position is set in world space after parenting, so children are given full world
    // coordinates, not offsets.
    object->transform().SetPosition(position);
    return object;
  }
  BoxCollider* AddBox(GameObject* object, glm::vec3 size, glm::vec3 center = glm::vec3(0.0f)) {
    auto* box = object->AddComponent<BoxCollider>();
    box->size = size;
    box->center = center;
    // Comes after both fields are set, so that it works from their final values.
    box->Refresh();
    return box;
  }
  Material* Paint(GameObject* object, Color color) {
    // A deque keeps the addresses of its elements when it grows at the end, so pointers handed out
    // earlier stay valid.
    materials_.emplace_back("colour", color);
    auto* renderer = object->AddComponent<MeshRenderer>();
    renderer->mesh = Mesh::Builtin("cube");
    renderer->sharedMaterial = &materials_.back();
    return &materials_.back();
  }

  glm::vec2 ScreenOf(glm::vec3 point) const { return glm::vec2(camera->WorldToScreenPoint(point)); }
  void Press(glm::vec2 at) {
    world.input().QueuePointerDown(at);
    world.Step(kFrame);
  }
  void Release(glm::vec2 at) {
    world.input().QueuePointerUp(at);
    world.Step(kFrame);
  }
  // Press and release in one frame.
  void TapAt(glm::vec2 at) {
    world.input().QueuePointerDown(at);
    world.input().QueuePointerUp(at);
    world.Step(kFrame);
  }
  void Tap(const GameObject& object) { TapAt(ScreenOf(object.transform().Position())); }
  void Steps(int frames) {
    for (int i = 0; i < frames; ++i) world.Step(kFrame);
  }
  void StepFor(double seconds) { Steps(FramesFor(seconds)); }

  int LogCount(std::string_view text) const {
    int n = 0;
    // Compares whole lines, so "Here" does not count "Here1".
    for (const LogLine& line : log.Lines()) n += line.text == text ? 1 : 0;
    return n;
  }
  int Warnings() const { return log.Count(LogLevel::Warning); }
  int Errors() const { return log.Count(LogLevel::Error); }

  // Materials outlive the world's renderers that point at them.
  std::deque<Material> materials_;
  World world;
  CaptureSink log;

 private:
  // Declared after log, so it is built on a finished sink and destroyed before it.
  ScopedLogSink sink_;

 protected:
  Camera* camera = nullptr;
};

inline void ExpectNear(glm::vec3 actual, glm::vec3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

}  // namespace pieces::smallgames
