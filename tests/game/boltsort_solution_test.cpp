// The bolt sort level check of `pieces lint`: its search finds a winning play for every
// shipped level, the play it finds wins the real game (tap by tap in a live world, and as a
// script run through `pieces sim`), its cover model agrees with the game's cover probe at
// every tap, and broken levels give findings.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/data/content.h"
#include "engine/data/lint.h"
#include "game/boltsort/authoring/boltsort_lint.h"
#include "game/shell/progress.h"
#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bolt sort scenes of the build, with their build indices.
std::vector<std::pair<int, std::string>> BoltLevels() {
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  std::vector<std::string> scenes, problems;
  store.ReadBuildList(scenes, problems);
  std::vector<std::pair<int, std::string>> levels;
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i].rfind("scenes/bolt", 0) == 0) levels.emplace_back(static_cast<int>(i), scenes[i]);
  return levels;
}

// A scene of the content folder as lint sees it: built, no step run. text replaces the
// file's own text when given.
struct BuiltScene {
  World world;
  ContentStore store{world, PIECES_CONTENT_DIR};
  Scene scene{world, "level", 0};
  explicit BuiltScene(const std::string& file, const std::string& text = "") {
    std::vector<std::string> problems;
    const bool built =
        text.empty() ? store.BuildScene(file, scene, problems)
                     : store.BuildSceneText(ContentStore::DisplayName(file), text, scene, problems);
    EXPECT_TRUE(built) << (problems.empty() ? "" : problems[0]);
  }
};

// The script that plays taps: 0.8 s between taps, and a second more for every bolt a tap
// clears (the next bolt takes nuts 1 s after the tap that fills the one before it). Then
// the win panel's fade, a dump of it, and its button.
std::string WinningScript(int index, const std::vector<BoltSortTap>& taps) {
  std::ostringstream s;
  s << "dt 0.008333333333333333\nprefs set HasSeenTutorial 1\nload " << index << "\nwait 0.5\n";
  for (const BoltSortTap& tap : taps)
    s << "tap \"" << tap.path << "\"\nwait " << 0.8 + 1.0 * tap.clears << "\n";
  s << "wait 1.5\n"
    << "dump \"Bolt Game\" InputManagerBolt.isGameOver InputManagerBolt.currentBolt\n"
    << "dump \"Canvas/Win Panel\" CanvasGroup.alpha\n"
    << "click \"Canvas/Win Panel/Button\"\nframes 2\n";
  return s.str();
}

// The build's scene count.
int SceneCount() {
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  std::vector<std::string> scenes, problems;
  store.ReadBuildList(scenes, problems);
  return static_cast<int>(scenes.size());
}

std::string WinningExpect(int index) {
  using nlohmann::json;
  // The win panel's button loads the next scene of the build; past the last one, a scene
  // drawn at random.
  const json next = index + 1 < SceneCount() ? json{{"kind", "scene"}, {"index", index + 1}}
                                             : json{{"kind", "scene"}};
  std::ostringstream s;
  s << json{{"kind", "scene"}, {"index", index}}.dump() << "\n"
    << json{{"kind", "dump"},
            {"path", "Bolt Game"},
            {"components",
             {{{"type", "InputManagerBolt"}, {"isGameOver", false}, {"currentBolt", nullptr}}}}}
           .dump()
    << "\n"
    << json{{"kind", "dump"},
            {"path", "Canvas/Win Panel"},
            {"active", true},
            {"components", {{{"type", "CanvasGroup"}, {"alpha", 1}}}}}
           .dump()
    << "\n"
    << next.dump() << "\n";
  return s.str();
}

// Runs the script through the program; the trace lines, or a failure with its output.
void RunThroughSim(const std::string& name, const std::string& script, const std::string& expect,
                   std::vector<nlohmann::json>& trace) {
  const fs::path dir = fs::path(PIECES_TEST_WORK) / "boltsort_solutions";
  fs::create_directories(dir);
  const fs::path scriptFile = dir / (name + ".sim");
  const fs::path expectFile = dir / (name + ".expect");
  const fs::path traceFile = dir / (name + ".trace");
  const fs::path errFile = dir / (name + ".err");
  std::ofstream(scriptFile, std::ios::binary) << script;
  std::ofstream(expectFile, std::ios::binary) << expect;
  const std::string command =
      std::string("\"") + PIECES_PROGRAM + "\" sim \"" + scriptFile.string() +
      "\" --content \"" PIECES_CONTENT_DIR "\" --expect \"" + expectFile.string() +
      "\" --trace \"" + traceFile.string() + "\" 2> \"" + errFile.string() + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << scriptFile << ": " << ReadText(errFile);
  std::istringstream lines(ReadText(traceFile));
  for (std::string line; std::getline(lines, line);) trace.push_back(nlohmann::json::parse(line));
}

TEST(BoltSortSolution, EveryShippedLevelIsSolvedAndTheSolutionWinsTheGame) {
  RegisterGameComponents();
  const auto levels = BoltLevels();
  ASSERT_GE(levels.size(), 6u);
  for (const auto& [index, file] : levels) {
    SCOPED_TRACE(file);
    BoltSortSolution solution;
    {
      BuiltScene built(file);
      solution = SolveBoltSortLevel(built.scene);
    }
    ASSERT_TRUE(solution.won) << solution.why;

    // Tap by tap in the live game: before each tap the nuts the game lets a tap pick are
    // those the search's cover model says, and the tap picks its nut.
    {
      CaptureSink log;
      ScopedLogSink sink(log);
      World world;
      ContentStore store(world, PIECES_CONTENT_DIR);
      ContentSceneSource source(store);
      world.SetSceneSource(&source);
      world.prefs().SetInt("HasSeenTutorial", 1);
      ASSERT_TRUE(world.LoadSceneNow(index));
      auto run = [&](double seconds) {
        for (int i = ExpectedFrames(seconds); i > 0; --i) world.Step(kDt);
      };
      run(0.5);
      auto* game = world.scene().FindObjectOfType<InputManagerBolt>();
      ASSERT_NE(game, nullptr);
      std::vector<NutInfo*> nuts;
      world.scene().FindObjectsOfType(nuts);
      for (const BoltSortTap& tap : solution.taps) {
        SCOPED_TRACE(tap.path);
        std::vector<std::string> live;
        for (NutInfo* nut : nuts)
          if (!nut->isPlaced && nut->selfCollider && nut->selfCollider->enabled())
            live.push_back(nut->gameObject().Path());
        EXPECT_EQ(live, tap.pickable);
        GameObject* object = world.scene().FindPath(tap.path);
        ASSERT_NE(object, nullptr);
        const glm::vec3 p = Camera::Main(world)->WorldToScreenPoint(object->transform().Position());
        world.input().QueuePointerDown({p.x, p.y});
        world.input().QueuePointerUp({p.x, p.y});
        world.Step(kDt);
        ASSERT_TRUE(object->GetComponent<NutInfo>()->isPlaced) << "the tap missed its nut";
        run(0.8 + 1.0 * tap.clears);
      }
      EXPECT_FALSE(game->currentBolt) << "not won";
      EXPECT_FALSE(game->isGameOver);
      EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }

    // The same play as a script of `pieces sim`: the win panel shows in full and its
    // button loads the next scene.
    std::vector<nlohmann::json> trace;
    RunThroughSim(fs::path(file).stem().string(), WinningScript(index, solution.taps),
                  WinningExpect(index), trace);
    // The win is kept with the level's progress, rated 1 to 3 stars (stored as 1 + stars).
    int recorded = 0;
    for (const auto& line : trace) {
      EXPECT_FALSE(line["kind"] == "log" && line["level"] == "error") << line.dump();
      EXPECT_FALSE(line["kind"] == "sdk" && line["call"] == "levelFailed") << line.dump();
      if (line["kind"] == "prefs" &&
          line["key"] == LevelProgressKey(fs::path(file).stem().string())) {
        ++recorded;
        EXPECT_GE(line["value"].get<int>(), 2) << line.dump();
        EXPECT_LE(line["value"].get<int>(), 4) << line.dump();
      }
    }
    EXPECT_EQ(recorded, 1) << file << ": the win recorded once";
  }
}

// The browser test taps the nuts listed in tests/e2e/bolt01.solution.json: they must still
// win the boot level, by the model and in the game.
TEST(BoltSortSolution, TheBrowserTestsTapListStillWinsTheBootLevel) {
  RegisterGameComponents();
  const auto list = nlohmann::json::parse(ReadText(PIECES_E2E_SOLUTION));
  ASSERT_TRUE(list.is_array());
  std::vector<std::string> paths;
  for (const auto& p : list) paths.push_back(p.get<std::string>());
  const auto levels = BoltLevels();
  ASSERT_FALSE(levels.empty());
  ASSERT_EQ(levels.front().first, 0);
  BoltSortSolution replay;
  {
    BuiltScene built(levels.front().second);
    replay = ReplayBoltSortTaps(built.scene, paths);
  }
  ASSERT_TRUE(replay.won) << replay.why;
  std::vector<nlohmann::json> trace;
  RunThroughSim("e2e_bolt01", WinningScript(0, replay.taps), WinningExpect(0), trace);
}

// Level data the game cannot play, each with the finding it gives. The levels are the
// boot level with one change.
TEST(BoltSortSolution, BrokenLevelsGiveFindings) {
  RegisterGameComponents();
  const std::string file = "scenes/bolt01.json";
  const nlohmann::json original =
      nlohmann::json::parse(ReadText(fs::path(PIECES_CONTENT_DIR) / file));
  auto objectNamed = [](nlohmann::json& scene, const std::string& name) -> nlohmann::json& {
    for (auto& o : scene["objects"])
      if (o["name"] == name) return o;
    throw std::runtime_error("no object " + name);
  };
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    std::vector<std::string> findings;  // each must be part of one finding
  };
  const std::vector<Case> cases = {
      {"the original", [](nlohmann::json&) {}, {}},
      {"a yellow nut made red",
       [&](nlohmann::json& s) {
         for (auto& nut : objectNamed(s, "Heap")["children"])
           if (nut["overrides"][""]["NutInfo"]["nutColor"] == "yellow") {
             nut["overrides"][""]["NutInfo"]["nutColor"] = "red";
             break;
           }
       },
       {"the level has 4 red nuts for 1 red bolt; three nuts a bolt make 3",
        "the level has 2 yellow nuts for 1 yellow bolt; three nuts a bolt make 3",
        "InputManagerBolt: the level cannot be won (",
        "too few yellow nuts left for the yellow bolts to come"}},
      {"five boxes and an untagged nut",
       [&](nlohmann::json& s) {
         objectNamed(s, "Bolt Game")["components"][0]["boxPos"].erase(5);
         objectNamed(s, "Heap")["children"][0]["tag"] = "Untagged";
       },
       {"object \"Bolt Game\", component InputManagerBolt: boxPos lists 5 places; the game uses "
        "six boxes",
        "object \"Heap/Nut 1\", component NutInfo: the nut is tagged \"Untagged\", not "
        "\"Selectable\": a tap never picks it",
        "the level cannot be won"}},
      {"the blue nuts buried under the others",
       [&](nlohmann::json& s) {
         // Every non-blue nut on top of a blue one: the first two reds fill no box, but
         // three non-blue nuts above each blue one leave six for the boxes.
         auto& heap = objectNamed(s, "Heap")["children"];
         std::vector<nlohmann::json*> blue, other;
         for (auto& nut : heap)
           (nut["overrides"][""]["NutInfo"]["nutColor"] == "blue" ? blue : other).push_back(&nut);
         for (std::size_t i = 0; i < other.size(); ++i) {
           auto& below = (*blue[i % blue.size()])["transform"]["position"];
           (*other[i])["transform"]["position"] = {below[0], 0.3 * double(1 + i / 3), below[2]};
           (*other[i])["transform"]["rotation"] = {0, 0, 0};
         }
       },
       {"the level cannot be won", ", all six filled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json scene = original;
    c.change(scene);
    BuiltScene built(file, scene.dump(1));
    LintReport report;
    report.file = ContentStore::DisplayName(file);
    CheckBoltSortLevel(built.scene, report);
    std::string all;
    for (const std::string& f : report.findings()) all += f + "\n";
    if (c.findings.empty()) {
      EXPECT_TRUE(report.clean()) << all;
    }
    for (const std::string& wanted : c.findings)
      EXPECT_NE(all.find(wanted), std::string::npos) << "no finding " << wanted << " in\n" << all;
    for (const std::string& f : report.findings())
      EXPECT_EQ(f.rfind("content/scenes/bolt01.json: ", 0), 0u) << f;
  }
}

}  // namespace
}  // namespace pieces::test
