#include "app/sim.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/bot.h"
#include "app/host.h"
#include "engine/audio/audio.h"
#include "engine/core/reflect.h"
#include "engine/data/content.h"
#include "engine/data/dump.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {

using Line = nlohmann::ordered_json;

// Frames run when no seed is given: a sim is a replay, so it is the same every run.
constexpr std::uint64_t kDefaultSeed = 1;

std::string Number(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// The input of a run, written as a script that replays it: the frames between input
// commands are gathered into "frames N".
class Recorder {
 public:
  explicit Recorder(std::ostream* out) : out_(out) {}
  void Frames(std::int64_t n) { pending_ += n; }
  void Line(const std::string& text) {
    if (!out_) return;
    Flush();
    *out_ << text << "\n";
  }
  void Flush() {
    if (out_ && pending_ > 0) *out_ << "frames " << pending_ << "\n";
    pending_ = 0;
  }

 private:
  std::ostream* out_;
  std::int64_t pending_ = 0;
};

class Sim;

class TraceAudio final : public AudioBackend {
 public:
  explicit TraceAudio(Sim& sim) : sim_(sim) {}
  void PlayOneShot(const AudioSource& source, const AudioClip& clip,
                   std::string_view label) override;

 private:
  Sim& sim_;
};

class TraceFx final : public FxBackend {
 public:
  explicit TraceFx(Sim& sim) : sim_(sim) {}
  void Play(const ParticleEffect& effect) override;

 private:
  Sim& sim_;
};

class TraceLog final : public LogSink {
 public:
  explicit TraceLog(Sim& sim) : sim_(sim) {}
  void Write(LogLevel level, std::string_view text) override;

 private:
  Sim& sim_;
};

class Sim final : public BotHost {
 public:
  Sim(const SimScript& script, const SimOptions& options)
      : script_(script),
        options_(options),
        world_(host_.world()),
        recorder_(options.record),
        logSink_(*this),
        scopedSink_(logSink_) {
    // The build list is read once the trace takes the log, so its problems are traced.
    host_.OpenContent(options.content);
    Backends backends;
    // Made before anything else reads the store, so a damaged file's error line is traced.
    if (!options.prefsFile.empty()) backends.prefs = std::make_unique<FilePrefs>(options.prefsFile);
    backends.audio = std::make_unique<TraceAudio>(*this);
    backends.fx = std::make_unique<TraceFx>(*this);
    host_.Plug(std::move(backends));
    if (auto* sdk = dynamic_cast<LocalSdk*>(&world_.sdk()))
      sdk->onCall = [this](const SdkCall& call) {
        Line line = Begin("sdk");
        line["call"] = call.call;
        if (call.call.rfind("level", 0) == 0) {
          line["levelType"] = "regular";
          line["level"] = call.level;
        }
        Emit(std::move(line));
      };
    world_.prefs().onChange = [this](std::string_view op, std::string_view key,
                                     std::optional<int> value) {
      Line line = Begin("prefs");
      line["op"] = op;
      line["key"] = key;
      if (value) line["value"] = *value;
      Emit(std::move(line));
      // The line follows the change made durable; flushed at once, a watcher of the trace
      // knows every write that completed even if the program is killed on the next line.
      if (options_.trace) options_.trace->flush();
    };
    world_.onSceneLoaded = [this](const Scene& scene) {
      ++sceneLoads_;
      Line line = Begin("scene");
      line["index"] = scene.buildIndex();
      line["name"] = scene.name();
      Emit(std::move(line));
    };
    world_.random().Seed(kDefaultSeed);
  }

  ~Sim() override {
    // Nothing the world does while it is torn down reaches this half-destroyed run.
    world_.prefs().onChange = nullptr;
    world_.onSceneLoaded = nullptr;
    if (auto* sdk = dynamic_cast<LocalSdk*>(&world_.sdk())) sdk->onCall = nullptr;
    world_.SetAudio(std::make_unique<RecordingAudio>());
    world_.SetFx(std::make_unique<RecordingFx>());
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;
  World& world() { return world_; }

  // What the soak bot plays through (app/bot.h).
  World& BotWorld() override { return world_; }
  void BotTap(glm::vec2 p) override { Tap(p); }
  void BotDown(glm::vec2 p) override { Pointer("down", p); }
  void BotMove(glm::vec2 p) override { Pointer("move", p); }
  void BotUp(glm::vec2 p) override { Pointer("up", p); }
  void BotFrames(int n) override {
    recorder_.Frames(n);
    for (int i = 0; i < n; ++i) Step();
  }
  bool BotLoad(int index, std::string& why) override {
    recorder_.Line("load " + std::to_string(index));
    if (world_.LoadSceneNow(index)) return true;
    why = "bot: scene " + std::to_string(index) + " could not be built";
    return false;
  }
  void BotSeed(std::uint64_t seed) override {
    world_.random().Seed(seed);
    recorder_.Line("seed " + std::to_string(seed));
  }
  void BotClearPrefs() override {
    std::string unused;
    SimCommand clear;
    clear.op = SimOp::PrefsClear;
    Execute(clear, unused);
  }
  double LastStepSeconds() const override { return lastStepSeconds_; }
  std::uint64_t SceneLoads() const override { return sceneLoads_; }
  Line BeginLine(const char* kind) const override { return Begin(kind); }
  void EmitLine(Line line) override { Emit(std::move(line)); }

  int Run(std::string& error) {
    if (options_.record)
      *options_.record << "# recorded by pieces sim from " << script_.name << "\n";
    for (const SimCommand& cmd : script_.commands) {
      std::string why;
      if (cmd.op == SimOp::Seed) seedGiven_ = true;
      if (cmd.op == SimOp::Dt) dtGiven_ = true;
      if (cmd.op == SimOp::Screen) screenGiven_ = true;
      if (cmd.op != SimOp::Seed && cmd.op != SimOp::Dt && cmd.op != SimOp::Screen &&
          cmd.op != SimOp::PrefsClear && cmd.op != SimOp::PrefsSet && cmd.op != SimOp::PrefsDelete)
        RecordSettings();
      if (!Execute(cmd, why)) {
        error = script_.name + ":" + std::to_string(cmd.line) + ": " + why;
        recorder_.Flush();
        return 1;
      }
    }
    recorder_.Flush();
    return 0;
  }

  // Before the game first runs, the recording states every setting the script left at
  // its default, so it replays the same even if a default changes.
  void RecordSettings() {
    if (settingsRecorded_) return;
    settingsRecorded_ = true;
    if (!seedGiven_) recorder_.Line("seed " + std::to_string(world_.random().seed()));
    if (!dtGiven_) recorder_.Line("dt " + Number(dt_, 17));
    if (!screenGiven_)
      recorder_.Line("screen " + Number(world_.screenSize.x, 9) + " " +
                     Number(world_.screenSize.y, 9));
  }

  Line Begin(const char* kind) const {
    Line line;
    line["frame"] = world_.frameCount();
    line["time"] = std::round(world_.time() * 1e6) / 1e6;
    line["kind"] = kind;
    return line;
  }
  void Emit(Line line) {
    if (options_.trace)
      *options_.trace << line.dump(-1, ' ', false, Line::error_handler_t::replace) << "\n";
    if (options_.lines) options_.lines->push_back(std::move(line));
  }

 private:
  // The frame, timed in CPU time of this thread (the soak bot reports it per frame).
  void Step() {
    const double begin = ThreadCpuSeconds();
    world_.Step(dt_);
    lastStepSeconds_ = ThreadCpuSeconds() - begin;
  }
  static double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  void Pointer(const char* how, glm::vec2 p) {
    Input& input = world_.input();
    if (how[0] == 'd') input.QueuePointerDown(p);
    if (how[0] == 'm') input.QueuePointerMove(p);
    if (how[0] == 'u') input.QueuePointerUp(p);
    recorder_.Line(Point(how, p));
    Step();
  }

  // The objects a PATH names: "type:COMPONENT" every active object with that component;
  // a path with "/" the object at that path; a bare name a root of that name, else the
  // one object of that name.
  bool Resolve(const std::string& path, std::vector<GameObject*>& out, std::string& why) {
    const Scene& scene = world_.scene();
    std::vector<GameObject*> all;
    scene.AllObjects(all);
    if (path.rfind("type:", 0) == 0) {
      const std::string type = path.substr(5);
      for (GameObject* o : all) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->Components())
          if (c->TypeName() == type) {
            out.push_back(o);
            break;
          }
      }
      return true;
    }
    GameObject* found = scene.FindPath(path);
    if (!found && path.find('/') == std::string::npos) {
      std::vector<GameObject*> named;
      std::vector<GameObject*> active;
      for (GameObject* o : all)
        if (!o->IsDestroyed() && o->name == path) {
          named.push_back(o);
          if (o->activeInHierarchy()) active.push_back(o);
        }
      if (named.size() == 1) {
        found = named[0];
      } else if (active.size() == 1) {
        found = active[0];
      } else if (named.size() > 1) {
        why = "the name " + Quote(path) + " is not unique (" + std::to_string(named.size()) +
              " objects); give the object's path";
        return false;
      }
    }
    if (!found || found->IsDestroyed()) {
      why = "no object " + Quote(path) + " in the scene " + Quote(scene.name());
      return false;
    }
    out.push_back(found);
    return true;
  }

  bool ResolveOne(const std::string& path, GameObject*& out, std::string& why) {
    std::vector<GameObject*> found;
    if (!Resolve(path, found, why)) return false;
    if (found.size() != 1) {
      why = Quote(path) + " names " + std::to_string(found.size()) + " objects; one is needed";
      return false;
    }
    out = found[0];
    return true;
  }

  // Where an object is on screen, through the main camera.
  bool ScreenPoint(const std::string& path, glm::vec2& point, std::string& why) {
    GameObject* object = nullptr;
    if (!ResolveOne(path, object, why)) return false;
    const Camera* camera = Camera::Main();
    if (!camera) {
      why = "no main camera (an active camera tagged \"MainCamera\") to find " + Quote(path) +
            " on screen";
      return false;
    }
    point = glm::vec2(camera->WorldToScreenPoint(object->transform().Position()));
    return true;
  }

  bool UiCentre(const std::string& path, glm::vec2& point, std::string& why) {
    GameObject* object = nullptr;
    if (!ResolveOne(path, object, why)) return false;
    const auto* rect = object->GetComponent<RectTransform>();
    if (!rect) {
      why = Quote(path) + " has no RectTransform to click";
      return false;
    }
    point = rect->ScreenRect().Center();
    return true;
  }

  std::string Point(const char* how, glm::vec2 p) const {
    return std::string("pointer ") + how + " " + Number(p.x, 9) + " " + Number(p.y, 9);
  }

  void Tap(glm::vec2 p) {
    world_.input().QueuePointerDown(p);
    world_.input().QueuePointerUp(p);
    recorder_.Line(Point("tap", p));
    Step();
  }

  std::string Original(const SimCommand& cmd) const {
    std::string text = cmd.op == SimOp::Call ? "call" : "dump";
    for (const std::string& p : cmd.paths) text += " " + QuoteArgument(p);
    if (cmd.op == SimOp::Call)
      text += " " + QuoteArgument(cmd.name) + " " + QuoteArgument(cmd.operation);
    for (const std::string& s : cmd.selectors) text += " " + QuoteArgument(s);
    return text;
  }

  bool Execute(const SimCommand& cmd, std::string& why) {
    Input& input = world_.input();
    glm::vec2 p(0.0f);
    switch (cmd.op) {
      case SimOp::Seed:
        world_.random().Seed(cmd.seed);
        recorder_.Line("seed " + std::to_string(cmd.seed));
        return true;
      case SimOp::Dt:
        dt_ = cmd.number;
        recorder_.Line("dt " + Number(dt_, 17));
        return true;
      case SimOp::Screen:
        world_.screenSize = {cmd.x, cmd.y};
        recorder_.Line("screen " + Number(cmd.x, 9) + " " + Number(cmd.y, 9));
        return true;
      case SimOp::PrefsClear: {
        recorder_.Line("prefs clear");
        const auto values = world_.prefs().values();
        for (const auto& [key, value] : values) world_.prefs().DeleteKey(key);
        return true;
      }
      case SimOp::PrefsSet:
        recorder_.Line("prefs set " + QuoteArgument(cmd.name) + " " + std::to_string(cmd.integer));
        world_.prefs().SetInt(cmd.name, static_cast<int>(cmd.integer));
        return true;
      case SimOp::PrefsDelete:
        recorder_.Line("prefs delete " + QuoteArgument(cmd.name));
        world_.prefs().DeleteKey(cmd.name);
        return true;
      case SimOp::Start:
      case SimOp::Load: {
        const int index = cmd.op == SimOp::Start ? 0 : static_cast<int>(cmd.integer);
        recorder_.Line(cmd.op == SimOp::Start ? "start" : "load " + std::to_string(index));
        if (index >= world_.SceneCount()) {
          why = "scene " + std::to_string(index) + " is not in the build list (" +
                std::to_string(world_.SceneCount()) + " scenes)";
          return false;
        }
        if (!world_.LoadSceneNow(index)) {
          why = "scene " + std::to_string(index) + " could not be built";
          return false;
        }
        return true;
      }
      case SimOp::Frames:
        recorder_.Frames(cmd.integer);
        for (std::int64_t i = 0; i < cmd.integer; ++i) Step();
        return true;
      case SimOp::Wait: {
        // The frames until at least the given time has passed (to within 1e-6 s).
        const double start = world_.time();
        std::int64_t n = 0;
        while (world_.time() - start < cmd.number - 1e-6) {
          if (++n > kMaxSimFrames) {
            why = "wait: more than " + std::to_string(kMaxSimFrames) + " frames";
            return false;
          }
          Step();
          recorder_.Frames(1);
        }
        return true;
      }
      case SimOp::Tap:
        if (!ScreenPoint(cmd.paths[0], p, why)) return false;
        Tap(p);
        return true;
      case SimOp::Click:
        if (!UiCentre(cmd.paths[0], p, why)) return false;
        Tap(p);
        return true;
      case SimOp::Press:
        if (!ScreenPoint(cmd.paths[0], p, why)) return false;
        input.QueuePointerDown(p);
        recorder_.Line(Point("down", p));
        Step();
        return true;
      case SimOp::Drag:
        for (const std::string& path : cmd.paths) {
          if (!ScreenPoint(path, p, why)) return false;
          input.QueuePointerMove(p);
          recorder_.Line(Point("move", p));
          Step();
        }
        return true;
      case SimOp::Release:
        p = input.PointerPosition();
        input.QueuePointerUp(p);
        recorder_.Line(Point("up", p));
        Step();
        return true;
      case SimOp::PointerDown:
      case SimOp::PointerMove:
      case SimOp::PointerUp:
        p = {cmd.x, cmd.y};
        if (cmd.op == SimOp::PointerDown) input.QueuePointerDown(p);
        if (cmd.op == SimOp::PointerMove) input.QueuePointerMove(p);
        if (cmd.op == SimOp::PointerUp) input.QueuePointerUp(p);
        recorder_.Line(Point(cmd.op == SimOp::PointerDown   ? "down"
                             : cmd.op == SimOp::PointerMove ? "move"
                                                            : "up",
                             p));
        Step();
        return true;
      case SimOp::PointerTap:
        Tap({cmd.x, cmd.y});
        return true;
      case SimOp::Key:
        input.QueueKeyDown(*KeyFromName(cmd.name));
        recorder_.Line("key " + cmd.name);
        Step();
        return true;
      case SimOp::Call: {
        recorder_.Line(Original(cmd));
        std::vector<GameObject*> objects;
        if (!Resolve(cmd.paths[0], objects, why)) return false;
        for (GameObject* o : objects) {
          Component* target = nullptr;
          for (const auto& c : o->Components())
            if (c->TypeName() == cmd.name) {
              target = c.get();
              break;
            }
          if (!target) {
            why = "call: " + Quote(o->Path()) + " has no component " + cmd.name;
            return false;
          }
          Guarded("call", [&] { InvokeOperation(*target, cmd.operation); });
        }
        return true;
      }
      case SimOp::Dump: {
        recorder_.Line(Original(cmd));
        std::vector<GameObject*> objects;
        if (!Resolve(cmd.paths[0], objects, why)) return false;
        for (const GameObject* o : objects) {
          Line line = Begin("dump");
          DumpObject(*o, cmd.selectors, line);
          Emit(std::move(line));
        }
        return true;
      }
      case SimOp::Stats: {
        recorder_.Line("stats");
        Line line = Begin("stats");
        AddStats(world_, line);
        Emit(std::move(line));
        return true;
      }
      case SimOp::Bot:
        return RunBot(*this, cmd.seed, cmd.integer, why);
    }
    return true;
  }

  const SimScript& script_;
  const SimOptions& options_;
  Host host_;
  World& world_;
  Recorder recorder_;
  TraceLog logSink_;
  ScopedLogSink scopedSink_;
  double dt_ = 1.0 / 60.0;
  bool seedGiven_ = false;
  bool dtGiven_ = false;
  bool screenGiven_ = false;
  bool settingsRecorded_ = false;
  double lastStepSeconds_ = 0.0;
  std::uint64_t sceneLoads_ = 0;
};

void TraceAudio::PlayOneShot(const AudioSource& source, const AudioClip& clip,
                             std::string_view label) {
  Line line = sim_.Begin("sound");
  line["sound"] = label.empty() ? std::string_view(clip.name) : label;
  line["clip"] = clip.name;
  line["object"] = source.gameObject().Path();
  sim_.Emit(std::move(line));
}

void TraceFx::Play(const ParticleEffect& effect) {
  Line line = sim_.Begin("effect");
  line["object"] = effect.gameObject().Path();
  sim_.Emit(std::move(line));
}

void TraceLog::Write(LogLevel level, std::string_view text) {
  Line line = sim_.Begin("log");
  line["level"] = LogLevelName(level);
  line["text"] = text;
  sim_.Emit(std::move(line));
}

// Whether actual has every key of expected with a matching value.
bool Matches(const Json& expected, const Json& actual) {
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it)
      if (!actual.contains(it.key()) || !Matches(it.value(), actual[it.key()])) return false;
    return true;
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!Matches(expected[i], actual[i])) return false;
    return true;
  }
  if (expected.is_number() && actual.is_number()) {
    const double e = expected.get<double>();
    const double a = actual.get<double>();
    return std::abs(e - a) <= 1e-4 * std::max(1.0, std::abs(e));
  }
  return expected == actual;
}

}  // namespace

int RunSim(const SimScript& script, const SimOptions& options, std::string& error) {
  Sim sim(script, options);
  const int code = sim.Run(error);
  if (code == 0 && options.onEnd) options.onEnd(sim.world());
  return code;
}

bool CheckTrace(const std::vector<nlohmann::ordered_json>& trace, std::string_view expectText,
                std::string_view expectName, std::string& error) {
  std::size_t next = 0;  // the first trace line a match may use
  std::size_t pos = 0;
  int lineNumber = 0;
  while (pos < expectText.size()) {
    std::size_t nl = expectText.find('\n', pos);
    if (nl == std::string_view::npos) nl = expectText.size();
    std::string_view line = expectText.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNumber;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::string where = std::string(expectName) + ":" + std::to_string(lineNumber);
    Json expected;
    std::vector<std::string> problems;
    if (!ParseJsonText(where, line, expected, problems) || !expected.is_object()) {
      error = problems.empty() ? where + ": expected a JSON object" : problems[0];
      return false;
    }
    bool found = false;
    for (; next < trace.size(); ++next)
      if (Matches(expected, Json(trace[next]))) {
        found = true;
        ++next;
        break;
      }
    if (!found) {
      error = where + ": not in the trace (after the lines matched before): " + DumpLine(expected);
      return false;
    }
  }
  return true;
}

int RunLint(const std::filesystem::path& content, std::ostream& out, std::ostream& err,
            const std::vector<LintCheck>& checks) {
  World world;
  ContentStore store(world, content);
  const LintReport report = LintContent(store, checks);
  for (const std::string& f : report.findings()) out << f << "\n";
  const std::size_t templates = store.TemplateNames().size();
  std::vector<std::string> scenes;
  std::vector<std::string> ignored;
  store.ReadBuildList(scenes, ignored);
  err << "pieces lint: " << scenes.size() << " scenes and " << templates << " templates, "
      << (report.clean() ? std::string("no findings")
                         : std::to_string(report.findings().size()) + " findings")
      << "\n";
  return report.clean() ? 0 : 1;
}

}  // namespace pieces
