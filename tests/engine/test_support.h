// Helpers shared by the engine tests: a component whose steps are std::functions, a call
// log, and a frame driver.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/time/routine.h"

namespace pieces::test {

inline constexpr double kFrame120 = 1.0 / 120.0;

// A component whose steps are set by the test.
class Hook : public Component {
 public:
  std::function<void(Hook&)> onAwake, onStart, onUpdate, onLateUpdate, onDestroy;
  void Awake() override {
    if (onAwake) onAwake(*this);
  }
  void Start() override {
    if (onStart) onStart(*this);
  }
  void Update() override {
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override {
    if (onLateUpdate) onLateUpdate(*this);
  }
  void OnDestroy() override {
    if (onDestroy) onDestroy(*this);
  }
};

// A hook that Instantiate can copy: a registered type, whose copy keeps the step functions.
// RegisterCopiedHook before the first copy.
class CopiedHook final : public Hook {
 public:
  static void Reflect(TypeBuilder<CopiedHook>&) {}
};
inline void RegisterCopiedHook() {
  ComponentRegistry::Register<CopiedHook>("Test.CopiedHook");
}

// Records the steps of a component by name ("A.Awake", "A.Update@2", ...).
class Recorder : public Component {
 public:
  Recorder() = default;
  Recorder(std::vector<std::string>* log, std::string name, bool withFrames = false)
      : log_(log), name_(std::move(name)), withFrames_(withFrames) {}
  void Awake() override { Add("Awake"); }
  void Start() override { Add("Start"); }
  void Update() override { Add("Update"); }
  void LateUpdate() override { Add("LateUpdate"); }
  void OnDestroy() override { Add("OnDestroy"); }

 private:
  void Add(const char* step) {
    std::string line = name_ + "." + step;
    if (withFrames_) line += "@" + std::to_string(world().frameCount());
    log_->push_back(std::move(line));
  }
  std::vector<std::string>* log_ = nullptr;
  std::string name_;
  bool withFrames_ = false;
};

// Runs frames of dt until pred holds or limit frames ran; returns the frames run.
template <class Pred>
int StepUntil(World& world, double dt, Pred pred, int limit = 100000) {
  for (int i = 1; i <= limit; ++i) {
    world.Step(dt);
    if (pred()) return i;
  }
  return -1;
}

// The smallest frame count k with k * dt >= seconds (with the contract's 1e-6 s tolerance).
inline int ExpectedFrames(double seconds, double dt) {
  int k = 0;
  double t = 0.0;
  while (t < seconds - 1e-6) {
    t += dt;
    ++k;
  }
  return k;
}

}  // namespace pieces::test
