// The program host: the one place that puts the pieces program together — a world, the
// content folder as its scene source, the backends a frontend brings, scene 0 — and that
// owns the one frame clock of live play. The drivers around it are thin: the window
// (`pieces play`, app/frontends.cpp) and the browser (app/web_main.cpp) feed it input and
// the time and draw what it holds; the sim and shot (app/sim.cpp) step its world by the
// fixed frame durations of a script.
//
// The component types the content names are registered by the program's entry first
// (RegisterGameComponents), since a sim script is checked against them before it runs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/fx/fx.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"

namespace pieces {

// What a frontend plugs into the world. Each one left empty keeps the world's own:
// preferences in memory, sounds, effects and haptic pulses recorded, the built-in SDK without a
// file.
struct Backends {
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<AudioBackend> audio;
  std::unique_ptr<FxBackend> fx;
  std::unique_ptr<HapticsBackend> haptics;
  std::unique_ptr<PublisherSdk> sdk;
};

// How long each frame of live play is, from the times the frames start. The first frame,
// and any frame that starts more than kMaxFrameGap after the one before (a hidden browser
// tab, a dragged window, a debugger), lasts one ordinary frame, kOrdinaryFrame, so game time
// never leaps; every other frame lasts the time since the previous one started. The sim
// does not use it: scripts fix their frame durations.
class FrameClock {
 public:
  static constexpr double kOrdinaryFrame = 1.0 / 60.0;
  static constexpr double kMaxFrameGap = 0.1;

  // The duration of the frame that starts at now (seconds on a steady clock).
  double Next(double now);

 private:
  double last_ = 0.0;
  bool started_ = false;
};

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  World& world() { return world_; }

  // Opens a content folder and makes its build list the world's scene source. The list's
  // problems are logged as they are found, and kept.
  void OpenContent(const std::filesystem::path& folder);
  ContentStore& content() { return *content_; }
  ContentSceneSource& scenes() { return *scenes_; }
  const std::vector<std::string>& ContentProblems() const { return scenes_->listProblems(); }

  // Plugs a frontend's backends into the world, the preferences first.
  void Plug(Backends backends);

  // Opens scene 0, as the program starts; false when it cannot be built.
  bool Start() { return world_.LoadSceneNow(0); }

  // One frame of live play, starting at now (seconds on a steady clock): the world steps by
  // the frame clock's duration.
  void Frame(double now) { world_.Step(clock_.Next(now)); }

 private:
  World world_;
  std::unique_ptr<ContentStore> content_;
  std::unique_ptr<ContentSceneSource> scenes_;
  FrameClock clock_;
};

}  // namespace pieces
