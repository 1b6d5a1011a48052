#include "app/frontends.h"

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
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
#include "engine/render/markers.h"
#include "engine/sdk/sdk.h"
#include "game/shell/presentation.h"
#include "platform/headless/headless.h"
#include "platform/native/openal_audio.h"
#include "platform/native/user_prefs.h"
#include "platform/native/window.h"

namespace pieces {

namespace {

// In a forked child: becomes the program args name, with those arguments (no shell).
[[noreturn]] void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Runs a program with fixed arguments (no shell) and waits for it.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    Exec(args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether this machine can listen on port now (on every address, as the server will).
bool PortIsFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // as the server sets it
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void RecordStopSignal(int signal) {
  g_stopSignal = signal;
}

// Runs the web server until it ends, or until this program is told to stop (Ctrl-C, a
// kill, the terminal closing): then the server is stopped too and waited for. The server
// also gets a stop signal of its own should this program die without a chance to pass one
// on (a kill -9).
int Serve(const std::vector<std::string>& args) {
  struct sigaction stop {};
  stop.sa_handler = RecordStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;  // no restart: waitpid returns, and the server is stopped
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);  // the parent died before the line above
    Exec(args);
  }
  int status = 0;
  bool stopped = false;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
    if (g_stopSignal != 0 && !stopped) {
      kill(pid, SIGTERM);
      stopped = true;
    }
  }
  if (stopped) {
    std::cout << "pieces play --web: stopped; the server is closed\n";
    return 0;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PlayWeb(const PlayOptions& options) {
  // A port asked for is used or refused; the default gives way to the next free one, so a
  // second run (or another server on this machine) does not stop the game from starting.
  int port = options.port;
  if (!PortIsFree(port)) {
    if (options.portGiven) {
      std::cerr << "pieces play --web: port " << port << " is taken on this machine\n";
      return 2;
    }
    int next = port + 1;
    while (next < port + 100 && !PortIsFree(next)) ++next;
    if (next >= port + 100) {
      std::cerr << "pieces play --web: no free port from " << port << " to " << port + 99 << "\n";
      return 1;
    }
    std::cout << "pieces play --web: port " << port << " is taken; using " << next << "\n";
    port = next;
  }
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
  std::cout << "pieces play --web: open http://localhost:" << port
            << "/ in a browser (a phone on this network: this machine's address); Ctrl-C stops\n"
            << std::flush;
  return Serve(
      {"python3", "-m", "http.server", std::to_string(port), "--directory", site.string()});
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
  if (options.markers >= 0) backends.prefs->SetInt(kColourBlindMarkersKey, options.markers);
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
    if (options.markers) world.prefs().SetInt(kColourBlindMarkersKey, 1);
    gl::RendererOptions renderer;
    renderer.contentDir = options.content.string();
    renderer.drawUi = options.ui;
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
