/*
 * Plays a parsed script on a world frame by frame, writing what happens as JSON lines and the
 * input given as a script that replays it. Sim hooks itself into the log, sound, effects, prefs,
 * SDK calls and scene loads; their events are built with Begin and handed to Emit. Run takes the
 * commands in order through the verb table, whose functions queue input, note it in the Recorder
 * and step the world. CheckTrace compares a finished trace with expected lines, in order, and
 * RunLint checks content without playing it.
 */
#include "app/sim.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>

#include "app/bot.h"
#include "app/host.h"
#include "app/storm.h"
#include "app/targets.h"
#include "engine/audio/audio.h"
#include "engine/core/reflect.h"
#include "engine/data/content.h"
#include "engine/data/dump.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/fx/fx.h"
#include "engine/input/input.h"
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

// Digits are significant digits: 17 bring a double back exactly and 9 a float, which is what a
// replay needs.
std::string Number(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// tap, press and click: one PATH.
bool ParseOnePath(ScriptArguments& args, SimCommand& cmd) {
  // The && matters: args[1] exists only once Count has passed.
  return args.Count(1, 1, args.args[0] + " PATH") && args.Path(1, cmd.paths);
}

// The input of a run, written as a script that replays it: the frames between input
// commands are gathered into "frames N".
class Recorder {
 public:
  explicit Recorder(std::ostream* out) : out_(out) {}
  // Counts frames without writing them. Frames(3), Frames(2) and then Line("stats") write "frames
  // 5" followed by "stats".
  void Frames(std::int64_t n) { pending_ += n; }
  void Line(const std::string& text) {
    if (!out_) return;
    // The gathered frames came before this command, so they must be written before it.
    Flush();
    *out_ << text << "\n";
  }
  void Flush() {
    // A count of 0 writes nothing, so the script command "frames 0" leaves no line in the
    // recording.
    if (out_ && pending_ > 0) *out_ << "frames " << pending_ << "\n";
    pending_ = 0;
  }

 private:
  std::ostream* out_;
  std::int64_t pending_ = 0;
};

// Turns played sounds into trace lines. The bodies of this class and the next two stand after Sim,
// because they call its members and Sim is still incomplete here.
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

}  // namespace

// One run of a script. The table of its commands is Sim::Verbs().
class Sim final : public BotHost {
 public:
  // The order of the members is the order of construction. world_ refers into host_, and logSink_
  // must exist before scopedSink_ installs it. From then on a log line can arrive, and tracing it
  // needs options_ and world_, which are ready by that time.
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
    // Only a LocalSdk has this hook; with another kind of SDK the calls are not traced.
    if (auto* sdk = dynamic_cast<LocalSdk*>(&world_.sdk()))
      sdk->onCall = [this](const SdkCall& call) {
        Line line = Begin("sdk");
        line["call"] = call.call;
        // The two level fields go with calls whose name begins with "level"; other calls carry
        // their name alone.
        if (call.call.rfind("level", 0) == 0) {
          line["levelType"] = "regular";
          line["level"] = call.level;
        }
        Emit(std::move(line));
      };
    // An operation reported without a value leaves the "value" key out of the line, rather than
    // writing null.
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
      // The menus are put away before the line below is written, so whatever that causes is traced
      // ahead of the "scene" line.
      if (randomPlay_) PutAwayMenus(world_);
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
    // The tracing backends hold a reference to this Sim, while the world lives in host_ and
    // outlasts this body. They are replaced by backends that know nothing of the run. The log
    // needs no such step: scopedSink_ is declared after host_ and so is destroyed before it.
    world_.SetAudio(std::make_unique<RecordingAudio>());
    world_.SetFx(std::make_unique<RecordingFx>());
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;
  World& world() { return world_; }

  // What the soak bot plays through (app/bot.h).
  World& BotWorld() override { return world_; }
  // The bot's input takes the same path as a script's, so it is recorded as plain pointer lines
  // and frames that replay without the bot.
  void BotTap(glm::vec2 p) override { Tap(p); }
  void BotDown(glm::vec2 p) override { Pointer("down", p); }
  void BotMove(glm::vec2 p) override { Pointer("move", p); }
  void BotUp(glm::vec2 p) override { Pointer("up", p); }
  void BotFrames(int n) override {
    recorder_.Frames(n);
    for (int i = 0; i < n; ++i) Step();
  }
  bool BotLoad(int index, std::string& why) override {
    // Recorded before the attempt, so a load that fails is in the recording too and fails again on
    // replay.
    recorder_.Line("load " + std::to_string(index));
    if (world_.LoadSceneNow(index)) return true;
    why = "bot: scene " + std::to_string(index) + " could not be built";
    return false;
  }
  void BotSeed(std::uint64_t seed) override {
    world_.random().Seed(seed);
    recorder_.Line("seed " + std::to_string(seed));
  }
  void BotClearPrefs() override { ClearPrefs(); }
  double LastStepSeconds() const override { return lastStepSeconds_; }
  std::uint64_t SceneLoads() const override { return sceneLoads_; }
  Line BeginLine(const char* kind) const override { return Begin(kind); }
  void EmitLine(Line line) override { Emit(std::move(line)); }

  int Run(std::string& error) {
    if (options_.record)
      *options_.record << "# recorded by pieces sim from " << script_.name << "\n";
    for (const SimCommand& cmd : script_.commands) {
      std::string why;
      // The first command that is not a setting states the defaults still in force. Settings
      // before it have written their own lines, and later ones do so as they run.
      if (!cmd.verb->setting) RecordSettings();
      if (!cmd.verb->run(*this, cmd, why)) {
        error = script_.name + ":" + std::to_string(cmd.line) + ": " + why;
        // Frames run before the failure are still pending here; without this the recording would
        // end too early.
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
    // The seed is read from the world rather than from the constant, so the line states what is
    // really in use.
    if (!seedGiven_) recorder_.Line("seed " + std::to_string(world_.random().seed()));
    if (!dtGiven_) recorder_.Line("dt " + Number(dt_, 17));
    if (!screenGiven_)
      recorder_.Line("screen " + Number(world_.screenSize.x, 9) + " " +
                     Number(world_.screenSize.y, 9));
  }

  // The commands of a script (app/script.h): the name of each, the reading of its
  // arguments and its run, side by side.
  static std::span<const SimVerb> Verbs();

  Line Begin(const char* kind) const {
    Line line;
    line["frame"] = world_.frameCount();
    // Rounded to a millionth of a second, so 1/60 is written as 0.016667 and the tail of rounding
    // errors stays out of the trace.
    line["time"] = std::round(world_.time() * 1e6) / 1e6;
    line["kind"] = kind;
    return line;
  }
  void Emit(Line line) {
    // An indent of -1 puts the object on one line. The replace handler writes a substitute for
    // invalid UTF-8, where the default would throw.
    if (options_.trace)
      *options_.trace << line.dump(-1, ' ', false, Line::error_handler_t::replace) << "\n";
    // The line is moved away last, after the stream has read it. The stream and the list are
    // independent, and either may be null.
    if (options_.lines) options_.lines->push_back(std::move(line));
  }

 private:
  // The frame, timed in CPU time of this thread (the soak bot reports it per frame).
  // While the bot or the storm plays, every level's menu is put away as the level opens:
  // random input would otherwise open it and pick another game, leaving the level under
  // test.
  struct RandomPlay {
    // The flag covers levels opened later, through onSceneLoaded; the call here covers the level
    // that is already open.
    explicit RandomPlay(Sim& sim) : sim_(sim) {
      sim_.randomPlay_ = true;
      PutAwayMenus(sim_.world_);
    }
    // Clearing the flag in the destructor ends random play on a failing return as well.
    ~RandomPlay() { sim_.randomPlay_ = false; }
    RandomPlay(const RandomPlay&) = delete;
    RandomPlay& operator=(const RandomPlay&) = delete;
    Sim& sim_;
  };
  bool randomPlay_ = false;

  void Step() {
    // CPU time of the thread leaves out time spent waiting or given to other programs, so a busy
    // machine disturbs the figure less.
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
    // The first letter is enough to tell down, move and up apart. A tap does not come through
    // here, because it queues two events for one frame.
    if (how[0] == 'd') input.QueuePointerDown(p);
    if (how[0] == 'm') input.QueuePointerMove(p);
    if (how[0] == 'u') input.QueuePointerUp(p);
    // The input is queued before the step, so this frame sees it. The frame is not given to
    // Recorder::Frames: the recorded line steps one frame itself when replayed, and counting it
    // too would make the replay a frame longer.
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
    // A "type:" path succeeds even when it finds nothing, leaving out empty. The caller decides
    // whether that is a fault; ResolveOne says it is.
    if (path.rfind("type:", 0) == 0) {
      const std::string type = path.substr(5);
      for (GameObject* o : all) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->Components())
          if (c->TypeName() == type) {
            out.push_back(o);
            // Stops at the first match, so an object with two components of the type is listed
            // once.
            break;
          }
      }
      return true;
    }
    GameObject* found = scene.FindPath(path);
    // The search by name is a fallback for a path without "/"; FindPath has had its turn first.
    if (!found && path.find('/') == std::string::npos) {
      std::vector<GameObject*> named;
      std::vector<GameObject*> active;
      for (GameObject* o : all)
        if (!o->IsDestroyed() && o->name == path) {
          named.push_back(o);
          if (o->activeInHierarchy()) active.push_back(o);
        }
      // A single object of the name is taken even when inactive. Among several, the one active
      // object wins: three objects named Bolt with one active give that one. With two active, or
      // none, the name is refused and the message counts all three.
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
    // A "type:" path can give none or several objects, and this turns both into an error. out is
    // written only on success.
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
    const Camera* camera = Camera::Main(world_);
    if (!camera) {
      why = "no main camera (an active camera tagged \"MainCamera\") to find " + Quote(path) +
            " on screen";
      return false;
    }
    // The point is the object's own position, not the middle of its shape, and the depth is
    // dropped.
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
    // Taken from the element's rectangle on screen, so no camera is needed, unlike ScreenPoint.
    point = rect->ScreenRect().Center();
    return true;
  }

  std::string Point(const char* how, glm::vec2 p) const {
    return std::string("pointer ") + how + " " + Number(p.x, 9) + " " + Number(p.y, 9);
  }

  void Tap(glm::vec2 p) {
    // Down and up are both queued before the single step, so a tap lasts one frame. A press
    // followed by a release takes at least two.
    world_.input().QueuePointerDown(p);
    world_.input().QueuePointerUp(p);
    recorder_.Line(Point("tap", p));
    Step();
  }

  // A call or dump command as the script spelled it.
  std::string Original(const SimCommand& cmd) const {
    std::string text(cmd.verb->name);
    for (const std::string& p : cmd.paths) text += " " + QuoteArgument(p);
    // Only call fills in operation, so a dump skips the component and operation and goes on to its
    // selectors.
    if (!cmd.operation.empty())
      text += " " + QuoteArgument(cmd.name) + " " + QuoteArgument(cmd.operation);
    for (const std::string& s : cmd.selectors) text += " " + QuoteArgument(s);
    return text;
  }

  void ClearPrefs() {
    recorder_.Line("prefs clear");
    // A copy, since the loop deletes from the store the values came from. The recording gets one
    // "prefs clear", while the keys go one by one.
    const auto values = world_.prefs().values();
    for (const auto& [key, value] : values) world_.prefs().DeleteKey(key);
  }

  // Opens a scene of the build now (start, load).
  bool Open(int index, std::string& why) {
    // Only the upper bound is tested: start passes 0, and load's argument was read with a minimum
    // of 0.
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

  // The script and the options are held by reference, so both must outlive the run.
  const SimScript& script_;
  const SimOptions& options_;
  // The order of these members matters. world_ and the sinks come after host_, so they are made
  // once it exists and are gone before it is torn down.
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

// As a member, it lets the functions in the table reach Sim's private parts. The array is static
// because parsed commands keep pointers to its entries. In the entries, Count comes first: the &&
// or the early return keeps later reads away from arguments that are not there.
std::span<const SimVerb> Sim::Verbs() {
  using Args = ScriptArguments;
  using Command = SimCommand;
  // Each entry: name, whether it sets the run up, the reading of its arguments, its run.
  static const SimVerb verbs[] = {
      {"seed", true,
       [](Args& a, Command& c) {
         return a.Count(1, 1, "seed N") &&
                a.Unsigned(1, "a whole number 0..18446744073709551615", c.seed);
       },
       [](Sim& s, const Command& c, std::string&) {
         // Tells RecordSettings to leave the seed out, since the line written here already states
         // it.
         s.seedGiven_ = true;
         s.world_.random().Seed(c.seed);
         s.recorder_.Line("seed " + std::to_string(c.seed));
         return true;
       }},
      {"dt", true,
       [](Args& a, Command& c) {
         // The open lower bound refuses 0, which would be a frame in which no time passes.
         return a.Count(1, 1, "dt SECONDS") &&
                a.Number(1, 0.0, 10.0, true,
                         "a frame duration in seconds, more than 0 and at most 10", c.number);
       },
       [](Sim& s, const Command& c, std::string&) {
         s.dtGiven_ = true;
         s.dt_ = c.number;
         s.recorder_.Line("dt " + Number(s.dt_, 17));
         return true;
       }},
      {"screen", true,
       [](Args& a, Command& c) {
         double w = 0, h = 0;
         const bool ok = a.Count(2, 2, "screen W H") &&
                         a.Number(1, 1.0, 100000.0, false, "a width in pixels, 1..100000", w) &&
                         a.Number(2, 1.0, 100000.0, false, "a height in pixels, 1..100000", h);
         c.x = static_cast<float>(w);
         c.y = static_cast<float>(h);
         return ok;
       },
       [](Sim& s, const Command& c, std::string&) {
         s.screenGiven_ = true;
         s.world_.screenSize = {c.x, c.y};
         s.recorder_.Line("screen " + Number(c.x, 9) + " " + Number(c.y, 9));
         return true;
       }},
      {"prefs", true,
       [](Args& a, Command& c) {
         const std::string usage = "prefs clear | prefs set KEY N | prefs delete KEY";
         // A first check on the number of arguments; the exact number depends on the word that
         // follows. args.size() includes the command's name, so "prefs set KEY N" has 4.
         if (!a.Count(1, 3, usage)) return false;
         const std::vector<std::string>& args = a.args;
         c.how = args[1];
         if (c.how == "clear" && args.size() == 2) return true;
         if (c.how == "set" && args.size() == 4) {
           c.name = args[2];
           // Limiting the value to 32 bits here makes the cast to int in the run function exact.
           return a.Integer(3, INT32_MIN, INT32_MAX, "a whole number that fits 32 bits", c.integer);
         }
         if (c.how == "delete" && args.size() == 3) {
           c.name = args[2];
           return true;
         }
         a.error = "usage: " + usage;
         return false;
       },
       [](Sim& s, const Command& c, std::string&) {
         if (c.how == "clear") {
           s.ClearPrefs();
         } else if (c.how == "set") {
           s.recorder_.Line("prefs set " + QuoteArgument(c.name) + " " + std::to_string(c.integer));
           s.world_.prefs().SetInt(c.name, static_cast<int>(c.integer));
         } else {
           s.recorder_.Line("prefs delete " + QuoteArgument(c.name));
           s.world_.prefs().DeleteKey(c.name);
         }
         return true;
       }},
      {"start", false, [](Args& a, Command&) { return a.Count(0, 0, "start"); },
       [](Sim& s, const Command&, std::string& why) {
         s.recorder_.Line("start");
         // `start` is a program start, also after earlier runs of the script: the boot
         // scene may move on to the saved scene.
         s.world_.BeginRun();
         return s.Open(0, why);
       }},
      {"load", false,
       [](Args& a, Command& c) {
         // The limit keeps the later cast to int exact. Whether the build list has such a scene is
         // known only at run time, and Open checks it there.
         return a.Count(1, 1, "load INDEX") &&
                a.Integer(1, 0, INT32_MAX, "a scene index (0 or more)", c.integer);
       },
       [](Sim& s, const Command& c, std::string& why) {
         const int index = static_cast<int>(c.integer);
         s.recorder_.Line("load " + std::to_string(index));
         return s.Open(index, why);
       }},
      {"frames", false,
       [](Args& a, Command& c) {
         return a.Count(1, 1, "frames N") &&
                a.Integer(1, 0, kMaxSimFrames, "a number of frames 0..10000000", c.integer);
       },
       [](Sim& s, const Command& c, std::string&) {
         // The whole number is noted at once, and joins frames already waiting in the recorder.
         s.recorder_.Frames(c.integer);
         for (std::int64_t i = 0; i < c.integer; ++i) s.Step();
         return true;
       }},
      {"wait", false,
       [](Args& a, Command& c) {
         return a.Count(1, 1, "wait SECONDS") &&
                a.Number(1, 0.0, 1e6, false, "a number of seconds 0..1000000", c.number);
       },
       [](Sim& s, const Command& c, std::string& why) {
         // The frames until at least the given time has passed (to within 1e-6 s).
         const double start = s.world_.time();
         std::int64_t n = 0;
         while (s.world_.time() - start < c.number - 1e-6) {
           // Ends the loop when the world's time moves too slowly, or not at all, to reach the
           // goal.
           if (++n > kMaxSimFrames) {
             why = "wait: more than " + std::to_string(kMaxSimFrames) + " frames";
             return false;
           }
           s.Step();
           // Noted frame by frame, so the recording holds the number of frames that ran, not the
           // seconds, and is right even when the limit cuts the wait short.
           s.recorder_.Frames(1);
         }
         return true;
       }},
      {"tap", false, ParseOnePath,
       [](Sim& s, const Command& c, std::string& why) {
         glm::vec2 p(0.0f);
         if (!s.ScreenPoint(c.paths[0], p, why)) return false;
         // Tap records the screen point, not the path, so a replay does not look the object up
         // again.
         s.Tap(p);
         return true;
       }},
      {"press", false, ParseOnePath,
       [](Sim& s, const Command& c, std::string& why) {
         glm::vec2 p(0.0f);
         if (!s.ScreenPoint(c.paths[0], p, why)) return false;
         // The pointer stays down after this command; drag moves it and release lets it go.
         s.Pointer("down", p);
         return true;
       }},
      {"drag", false,
       [](Args& a, Command& c) {
         if (!a.Count(1, 1000, "drag PATH...")) return false;
         for (std::size_t i = 1; i < a.args.size(); ++i)
           if (!a.Path(i, c.paths)) return false;
         return true;
       },
       [](Sim& s, const Command& c, std::string& why) {
         // A path is looked up after the frame of the move before it, so an object that has moved
         // meanwhile is found where it is now. If a path fails, the moves before it have already
         // happened.
         for (const std::string& path : c.paths) {
           glm::vec2 p(0.0f);
           if (!s.ScreenPoint(path, p, why)) return false;
           s.Pointer("move", p);
         }
         return true;
       }},
      {"release", false, [](Args& a, Command&) { return a.Count(0, 0, "release"); },
       [](Sim& s, const Command&, std::string&) {
         // The pointer is lifted where it last was, and the recording gets that position as a
         // "pointer up" line.
         s.Pointer("up", s.world_.input().PointerPosition());
         return true;
       }},
      {"pointer", false,
       [](Args& a, Command& c) {
         const std::string usage = "pointer down|move|up|tap X Y";
         bool ok = a.Count(3, 3, usage);
         if (ok) {
           c.how = a.args[1];
           // Pointer looks at no more than the first letter of this word, so a wrong one has to be
           // refused here.
           if (c.how != "down" && c.how != "move" && c.how != "up" && c.how != "tap") {
             a.error = "usage: " + usage;
             ok = false;
           }
         }
         double x = 0, y = 0;
         ok = ok && a.Number(2, -1e6, 1e6, false, "a screen x in pixels", x) &&
              a.Number(3, -1e6, 1e6, false, "a screen y in pixels", y);
         c.x = static_cast<float>(x);
         c.y = static_cast<float>(y);
         return ok;
       },
       [](Sim& s, const Command& c, std::string&) {
         if (c.how == "tap")
           s.Tap({c.x, c.y});
         else
           s.Pointer(c.how.c_str(), {c.x, c.y});
         return true;
       }},
      {"key", false,
       [](Args& a, Command& c) {
         if (!a.Count(1, 1, "key NAME")) return false;
         if (!KeyFromName(a.args[1])) {
           a.error = "key: unknown key " + Args::Shown(a.args[1]) +
                     " (keys: Space, Enter, Escape, Backspace, Tab, Left, Right, Up, Down, "
                     "A..Z, 0..9)";
           return false;
         }
         c.name = a.args[1];
         return true;
       },
       [](Sim& s, const Command& c, std::string&) {
         // Safe to dereference, as parsing accepted the same name through the same function. The
         // name is kept, not the key, because the recording needs it.
         s.world_.input().QueueKeyDown(*KeyFromName(c.name));
         s.recorder_.Line("key " + c.name);
         s.Step();
         return true;
       }},
      {"click", false, ParseOnePath,
       [](Sim& s, const Command& c, std::string& why) {
         glm::vec2 p(0.0f);
         if (!s.UiCentre(c.paths[0], p, why)) return false;
         s.Tap(p);
         return true;
       }},
      {"call", false,
       [](Args& a, Command& c) {
         if (!a.Count(3, 3, "call PATH COMPONENT OPERATION") || !a.Path(1, c.paths)) return false;
         c.name = a.args[2];
         c.operation = a.args[3];
         // The type and the operation are checked while parsing, so a misspelled one stops the
         // script before its first command runs. Whether the object has the component can be told
         // only later.
         const ComponentType* type = ComponentRegistry::Find(c.name);
         if (!type) {
           a.error = "call: unknown component type " + Args::Shown(c.name);
           return false;
         }
         if (!type->FindOperation(c.operation)) {
           std::string known;
           for (const OperationInfo& o : type->operations)
             known += (known.empty() ? "" : ", ") + o.name;
           a.error = "call: " + c.name + " has no operation " + Args::Shown(c.operation) +
                     " (its operations: " + (known.empty() ? "none" : known) + ")";
           return false;
         }
         return true;
       },
       [](Sim& s, const Command& c, std::string& why) {
         // Recorded as the script spelled it, path included, so a replay resolves the path again.
         // This comes before the lookup, so a failing call is recorded too.
         s.recorder_.Line(s.Original(c));
         std::vector<GameObject*> objects;
         // A "type:" path that matches nothing gives an empty list, and the command succeeds
         // without doing anything.
         if (!s.Resolve(c.paths[0], objects, why)) return false;
         for (GameObject* o : objects) {
           Component* target = nullptr;
           for (const auto& component : o->Components())
             if (component->TypeName() == c.name) {
               target = component.get();
               break;
             }
           // Can happen when the path names one object and the call another component. Objects
           // earlier in the list have had their call by then.
           if (!target) {
             why = "call: " + Quote(o->Path()) + " has no component " + c.name;
             return false;
           }
           Guarded("call", [&] { InvokeOperation(*target, c.operation); });
         }
         return true;
       }},
      {"dump", false,
       [](Args& a, Command& c) {
         if (!a.Count(1, 1000, "dump PATH [COMPONENT.FIELD...]") || !a.Path(1, c.paths))
           return false;
         // Selectors begin at 2, after the command's name and the path. Without selectors,
         // DumpObject gets an empty list.
         for (std::size_t i = 2; i < a.args.size(); ++i) {
           std::string why;
           if (!CheckDumpSelector(a.args[i], why)) {
             a.error = "dump: " + why;
             return false;
           }
           c.selectors.push_back(a.args[i]);
         }
         return true;
       },
       [](Sim& s, const Command& c, std::string& why) {
         s.recorder_.Line(s.Original(c));
         std::vector<GameObject*> objects;
         if (!s.Resolve(c.paths[0], objects, why)) return false;
         for (const GameObject* o : objects) {
           // One trace line per object, so a "type:" path can write several lines or none.
           Line line = s.Begin("dump");
           DumpObject(*o, c.selectors, line);
           s.Emit(std::move(line));
         }
         return true;
       }},
      {"stats", false, [](Args& a, Command&) { return a.Count(0, 0, "stats"); },
       [](Sim& s, const Command&, std::string&) {
         // Asking for the figures is recorded like input, so the replay's trace has its "stats"
         // line at the same place.
         s.recorder_.Line("stats");
         Line line = s.Begin("stats");
         AddStats(s.world_, line);
         s.Emit(std::move(line));
         return true;
       }},
      {"bot", false,
       [](Args& a, Command& c) {
         return a.Count(2, 2, "bot SEED FRAMES") &&
                a.Integer(2, 0, kMaxSimFrames, "a number of frames 0..10000000", c.integer) &&
                a.Unsigned(1, "a seed 0..18446744073709551615", c.seed);
       },
       [](Sim& s, const Command& c, std::string& why) {
         // The guard needs a name: an unnamed one would be destroyed at the end of this statement,
         // before the bot starts. The bot command itself is not recorded; the input it sends
         // through BotHost is.
         const RandomPlay play(s);
         return RunBot(s, c.seed, c.integer, why);
       }},
      {"storm", false,
       [](Args& a, Command& c) {
         if (!(a.Count(2, 3, "storm SEED FRAMES [LEVEL]") &&
               a.Integer(2, 1, kMaxSimFrames, "a number of frames per level 1..10000000",
                         c.integer) &&
               a.Unsigned(1, "a seed 0..18446744073709551615", c.seed)))
           return false;
         // Four arguments with the command's name means that a level was given; otherwise the name
         // stays empty.
         if (a.args.size() == 4) c.name = a.args[3];
         return true;
       },
       [](Sim& s, const Command& c, std::string& why) {
         const RandomPlay play(s);
         return RunStorm(s, {c.seed, c.integer, c.name}, why);
       }},
  };
  return verbs;
}

// Lets the script reader walk the table, while the Sim class itself stays in this file.
std::span<const SimVerb> SimVerbs() {
  return Sim::Verbs();
}

namespace {

void TraceAudio::PlayOneShot(const AudioSource& source, const AudioClip& clip,
                             std::string_view label) {
  Line line = sim_.Begin("sound");
  // A sound without a label goes by its clip's name, so "sound" and "clip" are then the same.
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
  // Keys that only the trace has are ignored: {"kind":"scene"} matches a scene line whatever its
  // index and name. The same holds for objects nested inside.
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it)
      if (!actual.contains(it.key()) || !Matches(it.value(), actual[it.key()])) return false;
    return true;
  }
  if (expected.is_array()) {
    // Arrays are stricter than objects: they must have the same length and match item by item, in
    // order.
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!Matches(expected[i], actual[i])) return false;
    return true;
  }
  if (expected.is_number() && actual.is_number()) {
    const double e = expected.get<double>();
    const double a = actual.get<double>();
    // The tolerance grows with the expected value but not below 1: 200 allows a difference of
    // 0.02, while 0.5 allows 0.0001. Whole and decimal numbers compare alike, so 3 matches 3.0.
    return std::abs(e - a) <= 1e-4 * std::max(1.0, std::abs(e));
  }
  return expected == actual;
}

}  // namespace

int RunSim(const SimScript& script, const SimOptions& options, std::string& error) {
  Sim sim(script, options);
  const int code = sim.Run(error);
  // Called only after a run without errors, and while sim still holds the world; the reference
  // must not be kept beyond the call.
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
    // Blank and comment lines are skipped after being counted, so the line numbers in messages fit
    // the file.
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::string where = std::string(expectName) + ":" + std::to_string(lineNumber);
    Json expected;
    std::vector<std::string> problems;
    if (!ParseJsonText(where, line, expected, problems) || !expected.is_object()) {
      error = problems.empty() ? where + ": expected a JSON object" : problems[0];
      return false;
    }
    bool found = false;
    // The search goes on from where the last match ended and does not turn back. With the trace A,
    // B, C, expecting A then C passes, but C then B fails.
    for (; next < trace.size(); ++next)
      if (Matches(expected, Json(trace[next]))) {
        found = true;
        // Steps past the matched line, so two equal expected lines need two such lines in the
        // trace.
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
  // Read here just to count the scenes for the summary; the problems it returns are not printed.
  store.ReadBuildList(scenes, ignored);
  err << "pieces lint: " << scenes.size() << " scenes and " << templates << " templates, "
      << (report.clean() ? std::string("no findings")
                         : std::to_string(report.findings().size()) + " findings")
      << "\n";
  // The exit code follows the findings alone: 0 without any, 1 otherwise.
  return report.clean() ? 0 : 1;
}

}  // namespace pieces
