#include "app/frontends.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/host.h"
#include "app/input_recorder.h"
#include "app/script.h"
#include "app/sim.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"
#include "game/shell/presentation.h"
#include "platform/headless/headless.h"
#include "platform/native/openal_audio.h"
#include "platform/native/user_prefs.h"
#include "platform/native/window.h"

namespace pieces {

namespace {

// Runs a program with fixed arguments (no shell) and waits for it.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PlayWeb(const PlayOptions& options) {
  const std::filesystem::path source = PIECES_SOURCE_DIR;
  setenv("NODE_PATH", "/usr/share/nodejs", 0);
  std::cout << "pieces play --web: building the browser version\n" << std::flush;
  if (RunProgram({"cmake", "--preset", "web", "-DPIECES_TESTS=OFF", "-DPIECES_BENCH=OFF"},
                 source) != 0 ||
      RunProgram({"cmake", "--build", "--preset", "web"}, source) != 0) {
    std::cerr << "pieces play --web: the browser build failed (see above)\n";
    return 1;
  }
  const std::filesystem::path site = source / "build" / "web" / "web";
  std::cout << "pieces play --web: open http://localhost:" << options.port
            << "/ in a browser (a phone on this network: this machine's address); Ctrl-C stops\n"
            << std::flush;
  return RunProgram(
      {"python3", "-m", "http.server", std::to_string(options.port), "--directory", site.string()},
      {});
}

}  // namespace

int RunPlay(const PlayOptions& options) {
  if (options.web) return PlayWeb(options);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "pieces play: there is no display here; `pieces play --web` serves the "
                 "browser version instead\n";
    return native::kNoDisplay;
  }
  StderrSink log;
  ScopedLogSink logSink(log);
  Host host;
  host.OpenContent(options.content);
  if (!host.ContentProblems().empty()) {
    for (const std::string& p : host.ContentProblems()) std::cerr << p << "\n";
    return 2;
  }
  Backends backends;
  backends.prefs = native::OpenUserPrefs();
  if (options.showTouches >= 0)
    backends.prefs->SetInt(HandCanvas::kShowTouchesKey, options.showTouches);
  backends.audio = native::OpenAlAudio::OpenDefault();
  const std::string dataDir = native::UserDataDir();
  if (!dataDir.empty()) backends.sdk = std::make_unique<LocalSdk>(dataDir + "/sdk-events.jsonl");
  host.Plug(std::move(backends));
  World& world = host.world();

  std::ofstream recordOut;
  std::unique_ptr<InputRecorder> recorder;
  native::WindowOptions window;
  window.maxFrames = options.maxFrames;
  window.renderer.contentDir = options.content.string();
  if (!options.recordFile.empty()) {
    recordOut.open(options.recordFile, std::ios::binary);
    if (!recordOut) {
      std::cerr << "pieces play: cannot write the recording " << options.recordFile << "\n";
      return 2;
    }
    // A recording replays with a fixed seed, from the store as it was before the start.
    world.random().Seed(1);
    recorder = std::make_unique<InputRecorder>(recordOut, world);
    window.onFrame = [&](World& w) { recorder->Frame(w); };
  }
  if (!host.Start()) return 1;
  window.step = [&host](double now) { host.Frame(now); };
  return native::RunWindow(world, window);
}

int RunShot(const ShotOptions& options) {
  if (options.out.empty()) {
    std::cerr << "pieces shot: --out FILE.png is needed\n";
    return 2;
  }
  std::string why;
  if (!headless::Available(&why)) {
    std::cerr << "pieces shot: no headless rendering here (" << why << ")\n";
    return 1;
  }
  std::string text;
  std::string name = options.script;
  if (!options.script.empty()) {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
      std::cerr << "pieces shot: cannot read the script " << options.script << "\n";
      return 2;
    }
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  } else {
    // The scene by index or name, then the frames, as a script of the sim.
    int index = -1;
    Host probe;
    probe.OpenContent(options.content);
    const ContentSceneSource& scenes = probe.scenes();
    for (int i = 0; i < scenes.SceneCount(); ++i)
      if (scenes.SceneName(i) == options.scene || std::to_string(i) == options.scene) index = i;
    if (index < 0) {
      std::cerr << "pieces shot: no scene \"" << options.scene << "\" in the build list\n";
      return 2;
    }
    text = "screen " + std::to_string(options.width) + " " + std::to_string(options.height) +
           "\nload " + std::to_string(index) + "\nframes " + std::to_string(options.frames) + "\n";
    name = "shot";
  }
  SimScript script;
  if (!ParseScript(text, name, script, why)) {
    std::cerr << why << "\n";
    return 2;
  }
  if (!options.script.empty()) {
    // The picture's size first; a screen command of the script's own comes later and wins.
    SimScript size;
    if (!ParseScript(
            "screen " + std::to_string(options.width) + " " + std::to_string(options.height) + "\n",
            "--width/--height", size, why)) {
      std::cerr << why << "\n";
      return 2;
    }
    script.commands.insert(script.commands.begin(), size.commands.begin(), size.commands.end());
  }
  SimOptions sim;
  sim.content = options.content;
  std::ostringstream trace;
  sim.trace = &trace;
  bool written = false;
  sim.onEnd = [&](World& world) {
    gl::RendererOptions renderer;
    renderer.contentDir = options.content.string();
    written = headless::RenderToPng(world, static_cast<int>(world.screenSize.x),
                                    static_cast<int>(world.screenSize.y), options.out, renderer);
  };
  const int code = RunSim(script, sim, why);
  if (code != 0) {
    std::cerr << why << "\n";
    return code;
  }
  if (!written) {
    std::cerr << "pieces shot: the picture could not be written to " << options.out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace pieces
