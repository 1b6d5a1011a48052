// Plays a level of a content folder in a live world as `pieces sim` would, and writes each
// input and frame it plays as a line of a sim script: the script replays the same play
// through the program. Also runs a script through the program and reads its trace.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "game/shell/progress.h"

namespace pieces::test {

class ScriptedPlay {
 public:
  // The world of a sim run on content: random numbers seeded with seed, frames of dt
  // seconds, the program's default screen.
  ScriptedPlay(const std::filesystem::path& content, std::uint64_t seed, double dt)
      : store_(world, content), source_(store_), dt_(dt) {
    world.SetSceneSource(&source_);
    world.random().Seed(seed);
    std::ostringstream s;
    s.precision(17);
    s << "seed " << seed << "\ndt " << dt << "\n";
    script_ = s.str();
  }

  World world;

  const CaptureSink& log() const { return log_; }
  // The build index of the first scene file with this name, or -1.
  int IndexOf(const std::string& file) const {
    for (int i = 0; i < source_.SceneCount(); ++i)
      if (source_.SceneFile(i) == file) return i;
    return -1;
  }

  bool Load(int index) {
    Line("load " + std::to_string(index));
    return world.LoadSceneNow(index);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(dt_);
    pendingFrames_ += n;
  }
  // One frame, then frames until no routine or tween is left running, at most limit seconds
  // of them; false when the limit is reached first.
  bool Settle(double limit) {
    const double until = world.time() + limit;
    do {
      if (world.time() >= until) return false;
      Frames(1);
    } while (world.routines().Count() > 0 || world.tweens().ActiveCount() > 0);
    return true;
  }

  // The inputs, each one frame: a press and release at an object's screen point, a press
  // there, a move of the held pointer there, a release where the pointer is.
  void Tap(const std::string& path) {
    const glm::vec2 p = ScreenPoint(path);
    Line("tap " + Quoted(path));
    world.input().QueuePointerDown(p);
    world.input().QueuePointerUp(p);
    world.Step(dt_);
  }
  void Press(const std::string& path) {
    const glm::vec2 p = ScreenPoint(path);
    Line("press " + Quoted(path));
    world.input().QueuePointerDown(p);
    world.Step(dt_);
  }
  void Drag(const std::string& path) {
    const glm::vec2 p = ScreenPoint(path);
    Line("drag " + Quoted(path));
    world.input().QueuePointerMove(p);
    world.Step(dt_);
  }
  void Release() {
    Line("release");
    world.input().QueuePointerUp(world.input().PointerPosition());
    world.Step(dt_);
  }

  // Where the sim's pointer commands put the pointer for an object: its position through
  // the main camera.
  glm::vec2 ScreenPoint(const std::string& path) const {
    const GameObject* object = world.scene().FindPath(path);
    const Camera* camera = Camera::Main(world);
    if (!object || !camera) return glm::vec2(-1.0f);
    return glm::vec2(camera->WorldToScreenPoint(object->transform().Position()));
  }

  // A line of the script that is not played here (a dump, the input after the play).
  void Line(const std::string& text) {
    Flush();
    script_ += text + "\n";
  }
  // The length of the script so far, for InsertAt.
  std::size_t Mark() {
    Flush();
    return script_.size();
  }
  void InsertAt(std::size_t mark, const std::string& text) { script_.insert(mark, text + "\n"); }

  const std::string& script() {
    Flush();
    return script_;
  }

  static std::string Quoted(const std::string& path) {
    std::string q = "\"";
    for (char c : path) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }

 private:
  void Flush() {
    if (pendingFrames_ > 0) script_ += "frames " + std::to_string(pendingFrames_) + "\n";
    pendingFrames_ = 0;
  }

  CaptureSink log_;
  ScopedLogSink sink_{log_};
  ContentStore store_;
  ContentSceneSource source_;
  double dt_;
  std::string script_;
  int pendingFrames_ = 0;
};

// One scene file of the content folder as the whole build list.
class SceneFileSource final : public SceneSource {
 public:
  SceneFileSource(ContentStore& store, std::string file) : store_(store), file_(std::move(file)) {}
  int SceneCount() const override { return 1; }
  std::string SceneName(int) const override { return file_; }
  bool Build(int, Scene& scene) override { return store_.BuildScene(file_, scene, problems); }
  std::vector<std::string> problems;

 private:
  ContentStore& store_;
  std::string file_;
};

// The play of the first seed from 1 to seeds that wins (its why empty); tried lists the
// others' reasons. play(seed) plays one seeded board.
template <class Play, class PlayFn>
Play FirstWinningSeed(std::uint64_t seeds, PlayFn play, std::string& tried) {
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    Play result = play(seed);
    if (result.why.empty()) return result;
    tried += "\n  seed " + std::to_string(seed) + ": " + result.why;
  }
  return {};
}

// Ends a won play's script: the panel is dumped hidden just before the last move (mark,
// from Mark), the manager's state and the panel shown after it, then its Next button is
// clicked. Returns the first error the live play logged, or "".
inline std::string EndWithPanel(ScriptedPlay& play, std::size_t lastMove, const std::string& panel,
                                const std::string& managerDump,
                                const std::vector<std::string>& afterShown = {}) {
  play.InsertAt(lastMove, "dump \"" + panel + "\" CanvasGroup.alpha");
  play.Line(managerDump);
  play.Line("dump \"" + panel + "\" CanvasGroup.alpha");
  for (const std::string& line : afterShown) play.Line(line);
  play.Line("click \"" + panel + "/Button\"");
  play.Line("frames 2");
  for (const LogLine& line : play.log().Lines())
    if (line.level == LogLevel::Error) return "error logged: " + line.text;
  return {};
}

// What the program's trace must show for a script ended by EndWithPanel: the level's
// scene, the panel hidden, the lines of won (the win's record), the manager's state (a dump
// line's fields), the panel in full, the lines of afterShown, and the next scene.
inline std::string PanelExpect(int index, const std::string& panel, const nlohmann::json& manager,
                               const std::vector<nlohmann::json>& won = {},
                               const std::vector<nlohmann::json>& afterShown = {},
                               int sceneCount = -1) {
  using nlohmann::json;
  const json hidden = {{"kind", "dump"}, {"path", panel}, {"active", false}};
  const json shown = {{"kind", "dump"},
                      {"path", panel},
                      {"active", true},
                      {"components", {{{"type", "CanvasGroup"}, {"alpha", 1}}}}};
  json state = manager;
  state["kind"] = "dump";
  std::string out = json{{"kind", "scene"}, {"index", index}}.dump() + "\n" + hidden.dump() + "\n";
  for (const json& line : won) out += line.dump() + "\n";
  out += state.dump() + "\n" + shown.dump() + "\n";
  for (const json& line : afterShown) out += line.dump() + "\n";
  // The panel's button loads the next scene of the build; past the last one (sceneCount, when
  // given), a scene drawn at random.
  const json next = sceneCount < 0 || index + 1 < sceneCount
                        ? json{{"kind", "scene"}, {"index", index + 1}}
                        : json{{"kind", "scene"}};
  return out + next.dump() + "\n";
}

// The rating of a level's win as the trace shows it: the progress stored under the level's
// key (1 + the stars), and the panel's stars, the first `stars` lit and the others not.
struct RatedWin {
  std::vector<nlohmann::json> record;
  std::vector<std::string> dumps;
  std::vector<nlohmann::json> shown;
};
inline RatedWin RatedWinOn(const std::string& scene, const std::string& panel, int stars) {
  using nlohmann::json;
  RatedWin rated;
  rated.record.push_back(
      {{"kind", "prefs"}, {"op", "set"}, {"key", LevelProgressKey(scene)}, {"value", 1 + stars}});
  for (int i = 1; i <= 3; ++i) {
    const std::string star = panel + "/Stars/Star " + std::to_string(i);
    rated.dumps.push_back("dump \"" + star + "\" Text.color");
    const json color = i <= stars ? json{1, 0.82, 0.2, 1} : json{1, 1, 1, 0.3};
    rated.shown.push_back(
        {{"kind", "dump"}, {"path", star}, {"components", {{{"type", "Text"}, {"color", color}}}}});
  }
  return rated;
}

// The number of scenes of the build list.
inline int BuildSceneCount(const std::filesystem::path& content) {
  std::ifstream in(content / "build.json");
  const nlohmann::json build = nlohmann::json::parse(in, nullptr, false);
  return static_cast<int>(build.value("scenes", nlohmann::json::array()).size());
}

// The scenes of the build list whose names start with prefix.
inline std::vector<std::string> BuildScenesNamed(const std::filesystem::path& content,
                                                 const std::string& prefix) {
  std::ifstream in(content / "build.json");
  std::vector<std::string> names;
  const nlohmann::json build = nlohmann::json::parse(in, nullptr, false);
  for (const auto& scene : build.value("scenes", nlohmann::json::array())) {
    const std::string name = std::filesystem::path(scene.get<std::string>()).stem().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

struct SimRun {
  int status = -1;  // of the program; 0 when the run and its expectations passed
  std::string errors;
  std::vector<nlohmann::json> trace;
};

// Writes dir/NAME.sim and dir/NAME.expect and runs the script through the program on
// content; the trace is kept in dir/NAME.trace.
inline SimRun RunThroughProgram(const std::filesystem::path& program,
                                const std::filesystem::path& content,
                                const std::filesystem::path& dir, const std::string& name,
                                const std::string& script, const std::string& expect) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  const fs::path scriptFile = dir / (name + ".sim");
  const fs::path expectFile = dir / (name + ".expect");
  const fs::path traceFile = dir / (name + ".trace");
  const fs::path errFile = dir / (name + ".err");
  std::ofstream(scriptFile, std::ios::binary) << script;
  std::ofstream(expectFile, std::ios::binary) << expect;
  fs::remove(traceFile);
  const std::string command = "\"" + program.string() + "\" sim \"" + scriptFile.string() +
                              "\" --content \"" + content.string() + "\" --expect \"" +
                              expectFile.string() + "\" --trace \"" + traceFile.string() +
                              "\" 2> \"" + errFile.string() + "\"";
  SimRun run;
  run.status = std::system(command.c_str());
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  run.errors = read(errFile);
  std::istringstream lines(read(traceFile));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) run.trace.push_back(nlohmann::json::parse(line));
  return run;
}

}  // namespace pieces::test
