// The storm command of `pieces sim`: its arguments, its trace lines and its result, and that
// a level's storm is the same alone and among the others.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/checks/game_checks.h"
#include "app/sim.h"
#include "engine/core/world.h"
#include "game/colourtray/select_objects.h"
#include "game/register_games.h"

namespace pieces::storm {
namespace {

using Line = nlohmann::ordered_json;

// The outcome of one storm command. RunSim fills lines through the pointer in SimOptions, and the
// tests read the trace from there rather than from printed output.
struct StormRun {
  int code = 0;
  std::string error;
  std::vector<Line> lines;
  // Copies the storm lines of one event in trace order. No match gives an empty vector, so callers
  // check the size before they index.
  std::vector<Line> Storm(const char* event) const {
    std::vector<Line> out;
    for (const Line& l : lines)
      if (l["kind"] == "storm" && l["event"] == event) out.push_back(l);
    return out;
  }
};

StormRun Storm(const std::string& command) {
  RegisterGameComponents();
  // Registers the checks only when there are none, so a check that a test has put in beforehand
  // stays in force for the run.
  if (GameChecks().empty()) RegisterGameChecks();
  StormRun run;
  SimScript script;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
  // script name given here is what error texts start with, as in "storm.sim:1:".
  EXPECT_TRUE(ParseScript(command + "\n", "storm.sim", script, run.error)) << run.error;
  SimOptions options;
  options.content = PIECES_CONTENT_DIR;
  options.lines = &run.lines;
  run.code = RunSim(script, options, run.error);
  return run;
}

TEST(StormCommand, FaultsOfItsArgumentsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"storm 1", "storm.sim:1: usage: storm SEED FRAMES [LEVEL]"},
                        Case{"storm one 10", "storm.sim:1: storm: expected a seed"},
                        Case{"storm 1 0", "storm.sim:1: storm: expected a number of frames"},
                        Case{"storm 1 10 a b", "storm.sim:1: usage: storm SEED FRAMES [LEVEL]"}}) {
    SimScript script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, "storm.sim", script, error)) << c.text;
    // rfind with position 0 can match only at the start, so this is a prefix test: the error may
    // go on after the message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(StormCommand, ACleanLevelEndsWithItsLevelLine) {
  const StormRun run = Storm("storm 2 240 colourtray01");
  EXPECT_EQ(run.code, 0) << run.error;
  const std::vector<Line> levels = run.Storm("level");
  // Fatal, since levels[0] is read next.
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]["scene"], "colourtray01");
  EXPECT_EQ(levels[0]["game"], "colourtray");
  EXPECT_EQ(levels[0]["frames"], 240);
  EXPECT_EQ(levels[0]["result"], "clean");
  EXPECT_TRUE(run.Storm("broken").empty());
}

// A check that breaks on its 25th look, standing in for the colour tray's.
class BreaksAtItsTwentyFifthLook final : public LevelCheck {
 public:
  // Looks 1 to 24 pass. From the 25th on every look reports a violation, as the counter is not set
  // back.
  std::optional<Violation> Check(World& world, const Motion&) override {
    if (++looks_ < 25) return std::nullopt;
    return Broken(invariant::kCount, world.scene().FindPath("Tray"), "made to break");
  }

 private:
  // Counts the looks of one instance. The factory handed to AddGameCheck makes a new object at
  // each call, so each starts from 0.
  int looks_ = 0;
};

TEST(StormCommand, ABrokenInvariantIsTracedAndFailsTheRun) {
  RegisterGameChecks();
  AddGameCheck(
      {"colourtray",
       [](const Scene& scene) { return scene.FindObjectOfType<SelectObjects>() != nullptr; },
       [] { return std::make_unique<BreaksAtItsTwentyFifthLook>(); }});
  // The name here is a game's and not a level's: it takes in all six of its levels. 400 frames
  // leave ample room for the 25th look.
  const StormRun run = Storm("storm 1 400 colourtray");
  RegisterGameChecks();  // the colour tray's own check again
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.error,
            "storm.sim:1: storm: an invariant broke on 6 of 6 levels: colourtray01 (count) "
            "colourtray02 (count) colourtray03 (count) colourtray04 (count) colourtray05 (count) "
            "colourtray06 (count)");
  const std::vector<Line> broken = run.Storm("broken");
  ASSERT_EQ(broken.size(), 6u);
  EXPECT_EQ(broken[0]["scene"], "colourtray01");
  EXPECT_EQ(broken[0]["game"], "colourtray");
  EXPECT_EQ(broken[0]["seed"], 1);
  EXPECT_EQ(broken[0]["levelFrame"], 25) << "the first look is after the level's first frame";
  EXPECT_EQ(broken[0]["invariant"], "count");
  EXPECT_EQ(broken[0]["object"], "Tray");
  EXPECT_EQ(broken[0]["detail"], "made to break");
  EXPECT_TRUE(broken[0]["position"].is_array());
  const std::vector<Line> levels = run.Storm("level");
  ASSERT_EQ(levels.size(), 6u);
  // Pairs the two lists by index, which holds because both have six entries, one per level, in the
  // order the levels ran.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(levels[i]["result"], "broken");
    EXPECT_EQ(levels[i]["frames"], broken[i]["levelFrame"])
        << "the storm of a level ends with its first broken invariant";
  }
}

// The trace of a level's storm, from its opening to its level line, without frame and time.
// Its storm begins after the level line of the level before: a win in another level's storm
// may open this level for a frame before the storm opens that level again.
std::vector<Line> LevelTrace(const StormRun& run, const std::string& scene) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const Line& line = run.lines[i];
    if (line["kind"] != "storm" || line["event"] != "level") continue;
    if (line["scene"] == scene) break;
    from = i + 1;
  }
  std::vector<Line> out;
  bool in = false;
  for (std::size_t i = from; i < run.lines.size(); ++i) {
    const Line& line = run.lines[i];
    // Recording starts with the scene line itself; lines between from and that line are dropped.
    if (!in && line["kind"] == "scene" && line["name"] == scene) in = true;
    if (!in) continue;
    Line kept = Line::object();
    for (auto it = line.begin(); it != line.end(); ++it)
      if (it.key() != "frame" && it.key() != "time") kept[it.key()] = it.value();
    out.push_back(std::move(kept));
    // Tested after the push, so the level line is the last one kept.
    if (line["kind"] == "storm" && line["event"] == "level") break;
  }
  return out;
}

TEST(StormCommand, ALevelStormsAloneAsAmongTheOthers) {
  const StormRun alone = Storm("storm 4 600 tilestack01");
  const StormRun all = Storm("storm 4 600");
  const std::vector<Line> a = LevelTrace(alone, "tilestack01");
  const std::vector<Line> b = LevelTrace(all, "tilestack01");
  // Keeps two empty or nearly empty traces from passing as equal.
  ASSERT_GT(a.size(), 10u);
  // Equal sizes keep b[i] in range below.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i;
}

TEST(StormCommand, ANameThatIsNoLevelFails) {
  // The command still parses, as the helper expects; the unknown name is reported only when the
  // script runs.
  const StormRun run = Storm("storm 1 10 nosuchlevel");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.error.find("no level of the build is \"nosuchlevel\""), std::string::npos)
      << run.error;
}

}  // namespace
}  // namespace pieces::storm
