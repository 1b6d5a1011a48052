// The commands that show the game: `pieces play` (a window, or the browser build served
// on this machine) and `pieces shot` (a scene rendered to PNG without a display).
#pragma once

#include <filesystem>
#include <string>

namespace pieces {

struct PlayOptions {
  std::filesystem::path content = "content";
  bool web = false;
  // The port --web serves on. When it was not asked for (portGiven false) and it is taken,
  // the next free one is used.
  int port = 8080;
  bool portGiven = false;
  // Writes the player's input as a sim script that replays to the same trace.
  std::string recordFile;
  // Stop after this many frames (0: until the window is closed).
  int maxFrames = 0;
  // The show-touches setting to store before the start (1 on, 0 off); -1 keeps the stored one.
  int showTouches = -1;
  // The colour-blind markers setting to store before the start, the same way.
  int markers = -1;
};

// 0 when the window was closed; 3 without a display (one line says so and points to the
// browser build); 2 for usage faults; other codes when the window or renderer fails.
int RunPlay(const PlayOptions& options);

struct ShotOptions {
  std::filesystem::path content = "content";
  std::string scene;  // a build index or a scene name ("bolt01")
  int frames = 60;    // frames of 1/60 s run before the picture is taken
  std::string out;
  std::string script;  // a sim script run instead of loading the scene and waiting
  int width = 390;
  int height = 844;
  bool ui = true;  // false: the scene without its screen-space overlay
  // Draws the colour-blind markers: the setting is on in the picture, whatever the script
  // did to the preferences store.
  bool markers = false;
};

int RunShot(const ShotOptions& options);

}  // namespace pieces
