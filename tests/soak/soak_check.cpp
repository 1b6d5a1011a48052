// Checks the trace of a soak run (`pieces sim` with the `bot` command, docs/soak.md):
//   - the run reached its end (the script's last `stats` line is there);
//   - every error line matches an entry of the allow-list;
//   - the counts a scene holds after its first frame are the same on every entry the bot
//     opened (the same random numbers each time): objects, components, routines and handles
//     (those of the scene: the bot leaves out the kept templates' own);
//   - no visit of a scene holds more live objects, components, tweens, routines or handles
//     than the bound measured on its first visits;
//   - resident memory at the end of the run is within a small margin of what it was once
//     every scene had been visited.
// Prints a summary (frames, scenes, visits, peak memory, counts per scene); exit 0 when
// every check holds, 1 otherwise. With --times it prints instead, as a Markdown table, the
// CPU time of World::Step per frame for each scene: median, 99th percentile and worst.
//
//   soak_check TRACE ALLOWLIST [--no-memory]
//   soak_check --times TRACE
// --no-memory leaves out the memory check, for sanitizer builds (their allocators hold freed
// memory back on purpose).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

const char* const kCounts[] = {"objects", "components", "tweens", "routines", "handles"};

// A visit may hold up to three times what its scene's first visits held, and 32 more:
// random play takes different paths (more nuts in flight at once, taps on a hex board in
// quick succession, each with routines of its tiles), but a leak outgrows it within a few
// visits of a 100,000-frame run.
std::size_t Bound(std::size_t calibrated) {
  return 3 * calibrated + 32;
}
// Frames of play a scene's bound is measured over: its first visits until they add up to
// this (a lost level can end a visit within a second).
constexpr long kCalibrationFrames = 1500;
// Resident memory may grow this much after every scene was first visited (allocator
// caches, the trace stream's buffers).
constexpr long kRssMarginKb = 2048;

struct Allowed {
  std::regex pattern;
  std::string text;
  int hits = 0;
};

struct SceneRecord {
  int entriesByBot = 0;
  int entriesByGame = 0;
  Json firstBotEntry;  // counts after the first frame, on the first entry the bot opened
  long calibrationFrames = 0;
  std::map<std::string, std::size_t> calibrated;  // peak over the first visits
  std::map<std::string, std::size_t> peak;        // over the whole run
  long frames = 0;
};

std::size_t Get(const Json& line, const char* key) {
  return line.contains(key) ? line[key].get<std::size_t>() : 0;
}

}  // namespace

// The frame times of each scene, from the `stepUs` lists of its visits.
int PrintTimes(const char* tracePath) {
  std::ifstream in(tracePath);
  if (!in) {
    std::cerr << "soak_check: cannot read " << tracePath << "\n";
    return 2;
  }
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, double> worstLoad;
  std::vector<std::string> order;  // build order of first appearance
  std::map<std::string, int> index;
  std::string text;
  while (std::getline(in, text)) {
    if (text.find("\"event\":\"leave\"") == std::string::npos) continue;
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded()) continue;
    const std::string name = line.value("scene", "");
    index[name] = line.value("index", 0);
    for (const Json& us : line["stepUs"]) times[name].push_back(us.get<double>());
    if (line.contains("loadUs"))
      for (const Json& us : line["loadUs"]) {
        double& worst = worstLoad.try_emplace(name, 0.0).first->second;
        worst = std::max(worst, us.get<double>());
      }
  }
  std::vector<std::pair<int, std::string>> scenes;
  for (const auto& [name, i] : index) scenes.push_back({i, name});
  std::sort(scenes.begin(), scenes.end());
  const auto at = [](std::vector<double>& v, double q) {
    const std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
  };
  std::printf(
      "| scene | frames | median | 99th percentile | worst | worst with a scene load |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  double worstLoadAll = 0.0;
  std::vector<double> all;
  for (const auto& [i, name] : scenes) {
    std::vector<double>& v = times[name];
    if (v.empty()) continue;
    all.insert(all.end(), v.begin(), v.end());
    const double worst = *std::max_element(v.begin(), v.end());
    const auto load = worstLoad.find(name);
    char loadText[32] = "none";  // no visit of the scene ended in a load
    if (load != worstLoad.end()) {
      worstLoadAll = std::max(worstLoadAll, load->second);
      std::snprintf(loadText, sizeof loadText, "%.1f µs", load->second);
    }
    std::printf("| %d %s | %zu | %.1f µs | %.1f µs | %.1f µs | %s |\n", i, name.c_str(), v.size(),
                at(v, 0.5), at(v, 0.99), worst, loadText);
  }
  if (!all.empty()) {
    const double worst = *std::max_element(all.begin(), all.end());
    std::printf("| all | %zu | %.1f µs | %.1f µs | %.1f µs | %.1f µs |\n", all.size(), at(all, 0.5),
                at(all, 0.99), worst, worstLoadAll);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--times") return PrintTimes(argv[2]);
  const bool checkMemory = !(argc == 4 && std::string(argv[3]) == "--no-memory");
  if (argc != 3 && checkMemory) {
    std::cerr << "usage: soak_check TRACE ALLOWLIST [--no-memory] | soak_check --times TRACE\n";
    return 2;
  }
  std::vector<Allowed> allowed;
  {
    std::ifstream in(argv[2]);
    if (!in) {
      std::cerr << "soak_check: cannot read " << argv[2] << "\n";
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      allowed.push_back({std::regex(line), line, 0});
    }
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "soak_check: cannot read " << argv[1] << "\n";
    return 2;
  }

  std::vector<std::string> faults;
  std::map<std::string, SceneRecord> scenes;
  std::map<std::string, int> warnings;
  std::set<std::string> firstRoundScenes;
  long rssAfterFirstRound = -1;
  long lastRss = 0, peakRss = 0;
  long frames = 0;
  bool ended = false;
  int visits = 0;
  std::string text;
  while (std::getline(in, text)) {
    Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded()) {
      faults.push_back("a trace line is not JSON: " + text.substr(0, 120));
      continue;
    }
    const std::string kind = line.value("kind", "");
    frames = std::max(frames, line.value("frame", 0L));
    if (kind == "log") {
      const std::string level = line.value("level", "");
      const std::string message = line.value("text", "");
      if (level == "warning") ++warnings[message];
      if (level != "error") continue;
      bool ok = false;
      for (Allowed& a : allowed)
        if (std::regex_search(message, a.pattern)) {
          ++a.hits;
          ok = true;
          break;
        }
      if (!ok)
        faults.push_back("frame " + std::to_string(line.value("frame", 0L)) +
                         ": an error not on the allow-list: " + message);
      continue;
    }
    if (kind != "stats") continue;
    const std::string event = line.value("event", "");
    lastRss = line.value("rssKb", 0L);
    peakRss = std::max(peakRss, line.value("peakRssKb", 0L));
    if (event.empty()) {
      ended = true;  // the script's own `stats` after the bot
      continue;
    }
    const std::string name = line.value("scene", "");
    SceneRecord& scene = scenes[name];
    if (event == "enter") {
      const bool byBot = line.value("by", "") == "bot";
      (byBot ? scene.entriesByBot : scene.entriesByGame) += 1;
      if (byBot && scene.firstBotEntry.is_null()) {
        scene.firstBotEntry = line;
      } else if (byBot) {
        const Json& first = scene.firstBotEntry;
        for (const char* key : {"objects", "components", "routines"})
          if (Get(line, key) != Get(first, key))
            faults.push_back(name + ": " + key + " after the first frame were " +
                             std::to_string(Get(first, key)) + " on the first entry, " +
                             std::to_string(Get(line, key)) + " at frame " +
                             std::to_string(line.value("frame", 0L)));
        if (Get(line, "handles") != Get(first, "handles"))
          faults.push_back(name + ": handles after the first frame were " +
                           std::to_string(Get(first, "handles")) + " on the first entry, " +
                           std::to_string(Get(line, "handles")) + " at frame " +
                           std::to_string(line.value("frame", 0L)));
      }
      // The first time a scene comes round again, every scene has had its first visit.
      if (byBot && !firstRoundScenes.insert(name).second && rssAfterFirstRound < 0)
        rssAfterFirstRound = line.value("rssKb", 0L);
      continue;
    }
    if (event != "leave") continue;
    ++visits;
    const Json& peak = line["peak"];
    const long visitFrames = line.value("frames", 0L);
    scene.frames += visitFrames;
    const bool calibrating = scene.calibrationFrames < kCalibrationFrames;
    for (const char* key : kCounts) {
      const std::size_t value = Get(peak, key);
      scene.peak[key] = std::max(scene.peak[key], value);
      if (calibrating) {
        scene.calibrated[key] = std::max(scene.calibrated[key], value);
      } else if (value > Bound(scene.calibrated[key])) {
        faults.push_back(name + ": " + key + " reached " + std::to_string(value) +
                         " in the visit ending at frame " +
                         std::to_string(line.value("frame", 0L)) + ", over the bound " +
                         std::to_string(Bound(scene.calibrated[key])) + " from its first visits");
      }
    }
    if (calibrating) scene.calibrationFrames += visitFrames;
  }

  if (!ended) faults.push_back("the run did not reach its end (no final stats line)");
  if (checkMemory && rssAfterFirstRound >= 0 && lastRss > rssAfterFirstRound + kRssMarginKb)
    faults.push_back("resident memory grew from " + std::to_string(rssAfterFirstRound) +
                     " kB after the first round to " + std::to_string(lastRss) + " kB");

  std::printf(
      "soak: %ld frames, %zu scenes, %d visits; resident %ld kB after the first round, "
      "%ld kB at the end, peak %ld kB\n",
      frames, scenes.size(), visits, rssAfterFirstRound, lastRss, peakRss);
  std::printf("%-14s %6s %5s %5s  %-34s %s\n", "scene", "frames", "bot", "game",
              "after first frame (o/c/t/r/h)", "peak in a visit (o/c/t/r/h)");
  for (const auto& [name, s] : scenes) {
    const Json& e = s.firstBotEntry;
    char entry[64], peak[64];
    std::snprintf(entry, sizeof entry, "%zu/%zu/%zu/%zu/%zu", Get(e, "objects"),
                  Get(e, "components"), Get(e, "tweens"), Get(e, "routines"), Get(e, "handles"));
    const auto most = [&](const char* key) {
      const auto it = s.peak.find(key);
      return it == s.peak.end() ? std::size_t{0} : it->second;
    };
    std::snprintf(peak, sizeof peak, "%zu/%zu/%zu/%zu/%zu", most("objects"), most("components"),
                  most("tweens"), most("routines"), most("handles"));
    std::printf("%-14s %6ld %5d %5d  %-34s %s\n", name.c_str(), s.frames, s.entriesByBot,
                s.entriesByGame, entry, peak);
    if (s.entriesByBot < 2)
      std::printf("  (%s was opened by the bot once: nothing to compare its entry with)\n",
                  name.c_str());
  }
  for (const auto& [message, n] : warnings) std::printf("warning x%d: %s\n", n, message.c_str());
  for (const Allowed& a : allowed) std::printf("allowed error x%d: %s\n", a.hits, a.text.c_str());
  for (const std::string& f : faults) std::printf("FAULT: %s\n", f.c_str());
  if (!faults.empty()) std::printf("soak: %zu faults\n", faults.size());
  return faults.empty() ? 0 : 1;
}
