// Sim scripts: faults are reported with their line, a run traces what the game did, and a
// recording replays to the same trace.
#include <sstream>

#include <gtest/gtest.h>

#include "app/sim.h"
#include "tests/data/probe.h"
#include "tests/data/test_content.h"

namespace pieces::test {
namespace {

using Line = nlohmann::ordered_json;

// The code stays at -1 when the script does not parse, which sets that case apart from a run that
// started and failed with 1. A run that succeeds gives 0.
struct SimRunResult {
  int code = -1;
  std::string error;
  std::string trace;
  std::string record;
  std::vector<Line> lines;
};

// Parses and runs one script in memory, under the fixed name "test.sim" that appears at the head
// of expected errors. Callers check the code first, since trace, record and lines stay empty after
// a parse fault.
SimRunResult RunText(const std::string& text,
                     const std::filesystem::path& content = ProbeContent()) {
  // Must come before parsing, because the parser already checks component, field and operation
  // names against the registry.
  RegisterProbe();
  SimRunResult run;
  SimScript script;
  if (!ParseScript(text, "test.sim", script, run.error)) return run;
  // The options hold only pointers to these streams and to run.lines, so they have to live until
  // RunSim returns. The text is copied out afterwards.
  std::ostringstream trace, record;
  SimOptions options;
  options.content = content;
  options.trace = &trace;
  options.record = &record;
  options.lines = &run.lines;
  run.code = RunSim(script, options, run.error);
  run.trace = trace.str();
  run.record = record.str();
  return run;
}

// Copies the matching lines in trace order, so at(0) is the first of its kind. The lookup is on a
// const JSON object, which does not insert a missing key, so each line must have a "kind".
std::vector<Line> OfKind(const SimRunResult& run, const std::string& kind) {
  std::vector<Line> out;
  for (const Line& l : run.lines)
    if (l["kind"] == kind) out.push_back(l);
  return out;
}

struct BadScript {
  const char* text;
  const char* error;
};

const BadScript kBadScripts[] = {
    {"start\njump 3\n",
     "test.sim:2: unknown command \"jump\" (commands: seed, dt, screen, prefs, start, load, "
     "frames, wait, tap, press, drag, release, pointer, key, menus, click, call, dump, stats, bot, "
     "storm)"},
    {"frames\n", "test.sim:1: usage: frames N"},
    {"stats now\n", "test.sim:1: usage: stats"},
    {"bot 1\n", "test.sim:1: usage: bot SEED FRAMES"},
    {"bot -1 100\n", "test.sim:1: bot: expected a seed 0..18446744073709551615, found \"-1\""},
    {"bot 1 many\n", "test.sim:1: bot: expected a number of frames 0..10000000, found \"many\""},
    {"frames ten\n", "test.sim:1: frames: expected a number of frames 0..10000000, found \"ten\""},
    {"frames 10000001\n",
     "test.sim:1: frames: expected a number of frames 0..10000000, found \"10000001\""},
    {"# a comment\n\ndt 0\n",
     "test.sim:3: dt: expected a frame duration in seconds, more than 0 and at most 10, found "
     "\"0\""},
    {"wait nan\n", "test.sim:1: wait: expected a number of seconds 0..1000000, found \"nan\""},
    {"tap \"Heap/Nut 3\n", "test.sim:1: a quoted argument is not closed with \""},
    {"prefs set level\n", "test.sim:1: usage: prefs clear | prefs set KEY N | prefs delete KEY"},
    {"prefs set level 4000000000\n",
     "test.sim:1: prefs: expected a whole number that fits 32 bits, found \"4000000000\""},
    {"pointer press 1 2\n", "test.sim:1: usage: pointer down|move|up|tap X Y"},
    {"key Shift\n",
     "test.sim:1: key: unknown key \"Shift\" (keys: Space, Enter, Escape, Backspace, Tab, Left, "
     "Right, Up, Down, A..Z, 0..9)"},
    {"dump Probe Probe.colour\n",
     "test.sim:1: dump: Probe has no field \"colour\" (its fields: count, big, speed, exact, "
     "flag, label, v2, v3, v4, mood, numbers, rows, target, anchor, renderer, prefab, "
     "prefabPart, material, mesh, clip, font)"},
    {"dump type:Wobble\n",
     "test.sim:1: dump: unknown component type \"Wobble\" in \"type:Wobble\""},
    {"call Probe Probe Dance\n",
     "test.sim:1: call: Probe has no operation \"Dance\" (its operations: Ping, Spawn)"},
    {"seed -1\n",
     "test.sim:1: seed: expected a whole number 0..18446744073709551615, found \"-1\""},
};

// Registers Probe itself because it calls the parser directly, without RunText. Entries about
// Probe's fields and operations would otherwise fail with a different message.
TEST(SimScript, FaultsAreReportedWithTheirLine) {
  RegisterProbe();
  for (const BadScript& bad : kBadScripts) {
    SimScript script;
    std::string error;
    EXPECT_FALSE(ParseScript(bad.text, "test.sim", script, error)) << bad.text;
    EXPECT_EQ(error, bad.error);
  }
}

TEST(SimScript, QuotedArgumentsReadBackAsWritten) {
  // Covers the characters that need care in a script: a space, a quote, a backslash, a leading #
  // that would otherwise look like a comment, and the empty argument, which must still count as an
  // argument.
  for (const std::string arg : {"plain", "Heap/Nut 3", "say \"hi\"", "back\\slash", "#tag", ""}) {
    SimScript script;
    std::string error;
    ASSERT_TRUE(ParseScript("prefs delete " + QuoteArgument(arg), "q.sim", script, error)) << error;
    EXPECT_EQ(script.commands.at(0).name, arg);
  }
}

// Commands up to start happen at frame 0. The click advances the game by a frame, so its effects
// carry frame 1 and time 0.016667, which is 1/60 rounded to six places.
TEST(SimRun, TracesWhatTheGameDid) {
  const SimRunResult run = RunText(
      "seed 7\n"
      "prefs set best 4\n"
      "start\n"
      "click \"Canvas/Ping Button\"\n"
      "dump Target MeshRenderer.mesh\n");
  ASSERT_EQ(run.code, 0) << run.error;
  // Every line starts with frame, time and kind.
  for (const Line& l : run.lines) {
    // Key order can be checked because Line is an ordered_json, which keeps keys as they were
    // inserted. For the same reason the comparisons below depend on the order of keys as well as
    // their values.
    auto it = l.begin();
    ASSERT_EQ(it.key(), "frame");
    ASSERT_EQ((++it).key(), "time");
    ASSERT_EQ((++it).key(), "kind");
  }
  EXPECT_EQ(
      OfKind(run, "prefs").at(0),
      Line::parse(R"({"frame":0,"time":0.0,"kind":"prefs","op":"set","key":"best","value":4})"));
  EXPECT_EQ(OfKind(run, "scene").at(0),
            Line::parse(R"({"frame":0,"time":0.0,"kind":"scene","index":0,"name":"probe"})"));
  EXPECT_EQ(OfKind(run, "sound").at(0),
            Line::parse(R"({"frame":1,"time":0.016667,"kind":"sound","sound":"Ping",)"
                        R"("clip":"pick.wav","object":"Probe"})"));
  EXPECT_EQ(OfKind(run, "effect").at(0),
            Line::parse(R"({"frame":1,"time":0.016667,"kind":"effect","object":"Probe"})"));
  // The level is Probe's count, which the probe scene sets to 3, not the default 0 from the class.
  EXPECT_EQ(OfKind(run, "sdk").at(0),
            Line::parse(R"({"frame":1,"time":0.016667,"kind":"sdk","call":"levelStarted",)"
                        R"("levelType":"regular","level":3})"));
  EXPECT_EQ(OfKind(run, "dump").at(0),
            Line::parse(R"({"frame":1,"time":0.016667,"kind":"dump","path":"Target",)"
                        R"("active":true,"position":[1.0,2.0,0.0],"rotation":[0.0,0.0,0.0],)"
                        R"("scale":[1.0,1.0,1.0],"components":[{"type":"MeshRenderer",)"
                        R"("enabled":true,"mesh":"cube"}]})"));
  const std::vector<Line> logs = OfKind(run, "log");
  // Stops the test here if there are no log lines, since indexing an empty vector below would be
  // undefined.
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0], Line::parse(R"({"frame":0,"time":0.0,"kind":"log","level":"info",)"
                                 R"("text":"Probe awake on Probe"})"));
}

// An object can be named by full path, by a unique name or by type:Component. Whichever form is
// used, the dump reports the resolved path, so the first two dumps agree.
TEST(SimRun, PathsNameObjectsByPathNameOrComponent) {
  const SimRunResult run = RunText(
      "start\n"
      "dump \"Canvas/Ping Button\" Button\n"
      "dump \"Ping Button\" Button\n"
      "dump type:Camera Camera.fieldOfView\n"
      "dump type:Probe Probe.count\n");
  ASSERT_EQ(run.code, 0) << run.error;
  const std::vector<Line> dumps = OfKind(run, "dump");
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_EQ(dumps[0]["path"], "Canvas/Ping Button");
  EXPECT_EQ(dumps[1]["path"], "Canvas/Ping Button");
  EXPECT_EQ(dumps[2]["path"], "Main Camera");
  EXPECT_EQ(dumps[2]["components"][0]["fieldOfView"], 60.0);
  EXPECT_EQ(dumps[3]["components"][0]["count"], 3);

  const SimRunResult missing = RunText("start\nframes 2\ntap Nobody\n");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error, "test.sim:3: no object \"Nobody\" in the scene \"probe\"");
  // Two copies of a template: a root's name is a path (the first of them), a child's name
  // is no longer unique.
  const SimRunResult many =
      RunText("start\ncall Probe Probe Spawn\ncall Probe Probe Spawn\ndump Spawnling\ndump Tail\n");
  EXPECT_EQ(many.code, 1);
  // The one dump is Spawnling's, which shows that lines traced before the failing command are
  // kept.
  EXPECT_EQ(OfKind(many, "dump").size(), 1u);
  EXPECT_EQ(many.error,
            "test.sim:5: the name \"Tail\" is not unique (2 objects); give the object's path");
}

TEST(SimRun, ARecordingReplaysToTheSameTrace) {
  const std::string script =
      "seed 42\n"
      "screen 400 800\n"
      "prefs set pings 2\n"
      "start\n"
      "frames 3\n"
      "tap Target\n"
      "click \"Ping Button\"\n"
      "dt 0.02\n"
      "wait 0.1\n"
      "press Target\n"
      "drag Probe \"Main Camera\"\n"
      "release\n"
      "key Space\n"
      "pointer tap 10 20\n"
      "call type:Probe Probe Ping\n"
      "call Probe Probe Spawn\n"
      "frames 2\n"
      "dump type:Probe Probe.count\n"
      "prefs delete pings\n";
  // The script mixes commands that name objects, raw pointer input, waits and direct calls, so
  // that the recording has to translate each sort.
  const SimRunResult first = RunText(script);
  ASSERT_EQ(first.code, 0) << first.error;
  EXPECT_NE(first.trace.find("Probe saw a press at 269 538"), std::string::npos) << first.trace;
  EXPECT_NE(first.trace.find("Probe saw Space"), std::string::npos);
  // Object paths became screen points; waits became frames.
  EXPECT_NE(first.record.find("pointer tap 269.282043 538.564087\n"), std::string::npos)
      << first.record;
  // A wait of 0.1 seconds at 0.02 seconds a frame is 0.1 / 0.02 = 5 frames.
  EXPECT_NE(first.record.find("dt 0.02\nframes 5\n"), std::string::npos) << first.record;
  EXPECT_EQ(first.record.find("tap Target"), std::string::npos);

  // Feeds the recording back in as an ordinary script, so what the recorder writes must also be
  // valid input for the parser.
  const SimRunResult replay = RunText(first.record);
  ASSERT_EQ(replay.code, 0) << replay.error;
  EXPECT_EQ(replay.trace, first.trace);
  // A recording records itself.
  EXPECT_EQ(replay.record.substr(replay.record.find('\n')),
            first.record.substr(first.record.find('\n')));
  // Settings left at their defaults are stated before the game first runs.
  const SimRunResult defaults = RunText("start\nframes 1\n");
  // The first line of the recording is left out of the comparison, and the + 1 skips its newline
  // too. The dt shown is 1/60 written with enough digits to read back as the same double.
  EXPECT_EQ(defaults.record.substr(defaults.record.find('\n') + 1),
            "seed 1\ndt 0.016666666666666666\nscreen 390 844\nstart\nframes 1\n");

  // Another seed gives another game: the seed is part of the recording.
  std::string reseeded = first.record;
  // The 7 is the length of "seed 42". The traces differ because Ping logs a number drawn from the
  // world's random source.
  reseeded.replace(reseeded.find("seed 42"), 7, "seed 43");
  EXPECT_NE(RunText(reseeded).trace, first.trace);
}

// An expectation lists only the keys it cares about, and unmatched trace lines may lie between two
// matches. Here the scene line also has a frame, time and index, which are ignored.
TEST(SimRun, ExpectationsMatchInOrder) {
  const SimRunResult run = RunText("start\ncall Probe Probe Ping\nframes 1\n");
  ASSERT_EQ(run.code, 0) << run.error;
  std::string error;
  EXPECT_TRUE(CheckTrace(run.lines,
                         "# scene first, then the ping\n"
                         "{\"kind\": \"scene\", \"name\": \"probe\"}\n"
                         "{\"kind\": \"sound\", \"clip\": \"pick.wav\"}\n",
                         "e.expect", error))
      << error;
  // The same two kinds in reverse: sound matches first, and no scene line follows it, so the
  // second expectation fails. The error quotes it as compact JSON, without the spaces it was
  // written with.
  EXPECT_FALSE(
      CheckTrace(run.lines, "{\"kind\": \"sound\"}\n{\"kind\": \"scene\"}\n", "e.expect", error));
  EXPECT_EQ(error,
            "e.expect:2: not in the trace (after the lines matched before): {\"kind\":\"scene\"}");
}

TEST(SimRun, ASceneThatDoesNotLoadStopsTheRun) {
  TempContent content(ProbeContent());
  // Replaces the probe scene with one whose object has a key the loader does not know.
  content.Write("scenes/probe.json", R"({"objects": [{"name": "A", "colour": 1}]})");
  const SimRunResult run = RunText("start\nframes 1\n", content.root());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.error, "test.sim:1: scene 0 could not be built");
  // The run's error names only the command and the scene, while the reason is in the trace. Quotes
  // inside a trace line are JSON-escaped, hence the backslashes around A in the searched text.
  EXPECT_NE(run.trace.find("content/scenes/probe.json: object \\\"A\\\": unknown key"),
            std::string::npos)
      << run.trace;
}

}  // namespace
}  // namespace pieces::test
