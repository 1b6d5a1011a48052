// A shipped level in a World, with its game's invariant check looking after every frame, and
// the pointer input that plays it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/checks/game_checks.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/register_games.h"

namespace pieces::storm {

inline constexpr double kFrame = 1.0 / 60.0;

class StormLevel {
 public:
  StormLevel() : sink_(log_), store_(world, PIECES_CONTENT_DIR), source_(store_) {
    RegisterGameComponents();
    RegisterGameChecks();
    world.SetSceneSource(&source_);
    world.random().Seed(7);
  }

  // Opens the scene of that name and starts a check for it; false when either is missing.
  bool Open(const std::string& scene) {
    for (int i = 0; i < source_.SceneCount(); ++i)
      if (source_.SceneName(i) == scene) {
        world.prefs().SetInt("HasSeenTutorial", 1);
        if (!world.LoadSceneNow(i)) return false;
        const GameCheck* game = GameCheckFor(world.scene());
        if (!game) return false;
        check = game->start();
        return true;
      }
    return false;
  }

  // What the check finds now, without running a frame.
  std::optional<Violation> Look() {
    motion.Capture(world.tweens());
    return check->Check(world, motion);
  }
  // Runs frames, looking after each; the first violation stops them.
  std::optional<Violation> Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      world.Step(kFrame);
      if (auto v = Look()) return v;
    }
    return std::nullopt;
  }

  glm::vec2 ScreenOf(const GameObject& object) const {
    return glm::vec2(Camera::Main(world)->WorldToScreenPoint(object.transform().Position()));
  }
  std::optional<Violation> Tap(const GameObject& object) {
    const glm::vec2 p = ScreenOf(object);
    world.input().QueuePointerDown(p);
    world.input().QueuePointerUp(p);
    return Run(1);
  }
  std::optional<Violation> Press(const GameObject& object) {
    world.input().QueuePointerDown(ScreenOf(object));
    return Run(1);
  }
  std::optional<Violation> MoveTo(const GameObject& object) {
    world.input().QueuePointerMove(ScreenOf(object));
    return Run(1);
  }
  std::optional<Violation> Release() {
    world.input().QueuePointerUp(world.input().PointerPosition());
    return Run(1);
  }

  GameObject* Find(const std::string& path) const { return world.scene().FindPath(path); }

  World world;
  std::unique_ptr<LevelCheck> check;
  Motion motion;

 private:
  CaptureSink log_;
  ScopedLogSink sink_;
  ContentStore store_;
  ContentSceneSource source_;
};

// The violation as one line, for failure messages.
inline std::string Shown(const std::optional<Violation>& v) {
  if (!v) return "none";
  return v->invariant + " on " + v->object + ": " + v->detail;
}

}  // namespace pieces::storm
