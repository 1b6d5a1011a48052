// Progress is never lost: runs `pieces sim` with its preferences in a file, playing a script
// that moves on level after level, and kills it with SIGKILL at a random moment, again and
// again. The program traces every completed write (a `prefs` line, flushed after SetInt
// returned), so after each kill the stored "CurrentLevel" must be the last value traced or
// the one after it (the write in flight), and every restart must read the store without an
// error line.
//
//   kill_test PIECES CONTENT WORKDIR KILLS SEED
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  std::string output;  // the trace written before the end
  bool killed = false;
  int exitCode = 0;
};

// Starts the program, kills it after delay (never, when delay is negative) and returns the
// trace it wrote.
Run RunChild(const std::vector<std::string>& args, std::chrono::microseconds delay) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], STDOUT_FILENO);
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  Run run;
  const auto deadline = std::chrono::steady_clock::now() + delay;
  bool open = true;
  char buffer[65536];
  // Drain the pipe until the moment of the kill, so the program never waits on it.
  while (open) {
    int timeout = -1;
    if (delay.count() >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count());
    }
    pollfd p{pipeFd[0], POLLIN, 0};
    if (::poll(&p, 1, timeout) <= 0) continue;
    const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
    if (n <= 0)
      open = false;
    else
      run.output.append(buffer, static_cast<std::size_t>(n));
  }
  if (open) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Whatever it wrote before it died is still in the pipe.
  for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TraceFacts {
  std::optional<int> lastLevel;  // the last "CurrentLevel" write that completed
  std::vector<std::string> errors;
};

TraceFacts Read(const std::string& output) {
  TraceFacts facts;
  std::istringstream in(output);
  std::string text;
  while (std::getline(in, text)) {
    if (in.eof()) break;  // a line cut short by the kill has no newline
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (line.is_discarded()) continue;
    const std::string kind = line.value("kind", "");
    if (kind == "log" && line.value("level", "") == "error")
      facts.errors.push_back(line.value("text", ""));
    if (kind == "prefs" && line.value("op", "") == "set" && line.value("key", "") == "CurrentLevel")
      facts.lastLevel = line.value("value", 0);
  }
  return facts;
}

// The store as a restart reads it; false with why when the file is damaged.
bool ReadStore(const fs::path& file, int& level, std::string& why) {
  level = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;  // not written yet
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, int, std::less<>> values;
  if (text.str().empty()) {
    why = "the file is empty";
    return false;
  }
  if (!pieces::DecodePrefs(text.str(), values, why)) return false;
  const auto it = values.find("CurrentLevel");
  if (it != values.end()) level = it->second;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kill_test PIECES CONTENT WORKDIR KILLS SEED\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::string content = argv[2];
  const fs::path work = argv[3];
  const int kills = std::atoi(argv[4]);
  std::mt19937_64 rng(std::strtoull(argv[5], nullptr, 10));
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path prefs = work / "prefs.txt";
  const fs::path script = work / "advance.sim";
  {
    // Each round opens the first scene (its manager reads the stored level, and its first
    // frame writes the tutorial and scene keys) and moves on a few levels, each a write of
    // the level.
    std::ofstream out(script);
    for (int i = 0; i < 2000; ++i) {
      out << "load 0\nframes 1\n";
      for (int j = 0; j < 5; ++j) out << "call \"Level Manager\" BoltSortGameManager NextLevel\n";
    }
  }
  const std::vector<std::string> args = {program,        "sim",       script.string(), "--prefs",
                                         prefs.string(), "--content", content};

  int failures = 0;
  int stored = 0;         // the level in the store before a run
  int lastWritten = 0;    // the last level a run traced as written
  int inFlightKills = 0;  // kills after which the store held the write in flight
  int writes = 0;
  // From before the program has read its store to well into its run of writes.
  std::uniform_int_distribution<int> delayUs(2000, 150000);
  for (int k = 0; k < kills; ++k) {
    const Run run = RunChild(args, std::chrono::microseconds(delayUs(rng)));
    const TraceFacts facts = Read(run.output);
    for (const std::string& e : facts.errors) {
      std::printf("kill %d: the restart logged an error: %s\n", k, e.c_str());
      ++failures;
    }
    if (facts.lastLevel) {
      writes += *facts.lastLevel - lastWritten;
      lastWritten = *facts.lastLevel;
    } else {
      lastWritten = stored;  // nothing completed in this run: the store is as it was
    }
    std::string why;
    int level = 0;
    if (!ReadStore(prefs, level, why)) {
      std::printf("kill %d: the store is damaged: %s\n", k, why.c_str());
      ++failures;
      continue;
    }
    if (level != lastWritten && level != lastWritten + 1) {
      std::printf("kill %d: the store holds level %d; the last completed write was %d\n", k, level,
                  lastWritten);
      ++failures;
    }
    if (level == lastWritten + 1) ++inFlightKills;
    stored = level;
    lastWritten = level;
  }
  // A last run, not killed, reads the store like any start.
  {
    std::ofstream out(work / "read.sim");
    out << "start\nframes 1\n";
  }
  const Run last = RunChild({program, "sim", (work / "read.sim").string(), "--prefs",
                             prefs.string(), "--content", content},
                            std::chrono::microseconds(-1));
  const TraceFacts facts = Read(last.output);
  if (last.exitCode != 0 || !facts.errors.empty()) {
    std::printf("the final start failed (exit %d, %zu error lines)\n", last.exitCode,
                facts.errors.size());
    ++failures;
  }
  std::printf(
      "kill_test: %d kills, level %d reached (%d level writes traced), %d kills "
      "landed with the write in flight and kept it, %d failures\n",
      kills, stored, writes, inFlightKills, failures);
  return failures == 0 ? 0 : 1;
}
