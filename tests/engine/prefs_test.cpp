// Preferences: durable at once, never lost, a damaged file is an error line and reads as
// empty (docs/architecture.md section 2, "Preferences").
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"

namespace pieces::test {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pieces-prefs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Prefs, GetSetHasDeleteInMemory) {
  MemoryPrefs p;
  EXPECT_EQ(p.GetInt("missing"), 0);
  EXPECT_FALSE(p.HasKey("missing"));
  p.SetInt("level", 7);
  p.SetInt("negative", -2147483647 - 1);
  EXPECT_TRUE(p.HasKey("level"));
  EXPECT_EQ(p.GetInt("level"), 7);
  EXPECT_EQ(p.GetInt("negative"), -2147483647 - 1);
  p.DeleteKey("level");
  EXPECT_FALSE(p.HasKey("level"));
  p.DeleteAll();
  EXPECT_TRUE(p.values().empty());
}

TEST(Prefs, EveryChangeIsInTheFileAtOnce) {
  TempDir dir;
  const std::string path = dir.File("prefs.txt");
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  {
    FilePrefs p(path);
    EXPECT_TRUE(p.values().empty());
    p.SetInt("level", 12);
    p.SetInt("odd key=%\n\x01", -5);
    EXPECT_EQ(FilePrefs(path).GetInt("level"), 12);
    p.SetInt("coins", 300);
    p.DeleteKey("coins");
    EXPECT_FALSE(FilePrefs(path).HasKey("coins"));
  }
  FilePrefs again(path);
  EXPECT_EQ(again.GetInt("level"), 12);
  EXPECT_EQ(again.GetInt("odd key=%\n\x01"), -5);
  EXPECT_EQ(again.values().size(), 2u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(capture.Count(LogLevel::Error), 0);
}

struct DamageCase {
  std::string name;
  std::string bytes;
};

std::string ValidText() {
  std::map<std::string, int, std::less<>> values{{"best", 1234}, {"level", 17}, {"sound", 1}};
  return EncodePrefs(values);
}

// A saved file whose value was changed afterwards, its checksum left as it was.
std::string StaleChecksum() {
  std::string text = ValidText();
  const std::size_t at = text.find("level=17");
  text.replace(at, 8, "level=99");
  return text;
}

// The checksum spelled in capitals: only one spelling is written, so only one is read.
std::string Uppercased(std::string text) {
  const std::size_t end = text.rfind("end ");
  for (std::size_t i = end + 4; i < text.size(); ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  return text;
}

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases = {
      {"garbage", "\x7f\x45\x4c\x46\x02\x01\x01 not prefs at all"},
      {"garbage_lines", "hello\nworld\n"},
      {"wrong_header", "pieces-prefs 2\nlevel=3\nend\n"},
      {"no_header", "level=3\nend\n"},
      {"text_after_end", ValidText() + "level=4\n"},
      {"number_too_big", "pieces-prefs 1\nlevel=99999999999\nend\n"},
      {"not_a_number", "pieces-prefs 1\nlevel=abc\nend\n"},
      {"bad_escape", "pieces-prefs 1\nle%zzvel=3\nend\n"},
      {"empty_file", ""},
      {"unknown_header", "pieces-prefs 9\nlevel=3\nend\n"},
      {"checksum_missing", "pieces-prefs 2\nlevel=3\nend\n"},
      {"checksum_of_other_values", StaleChecksum()},
      {"checksum_in_capitals", Uppercased(ValidText())},
      {"checksum_not_hex", ValidText().substr(0, ValidText().size() - 3) + "zz\n"},
      {"checksum_in_the_format_without_one", "pieces-prefs 1\nlevel=3\nend 0a1b2c3d\n"},
  };
  const std::string valid = ValidText();
  for (std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{15}, std::size_t{20},
                        valid.size() - 5, valid.size() - 4, valid.size() - 1}) {
    cases.push_back({"truncated_to_" + std::to_string(n), valid.substr(0, n)});
  }
  return cases;
}

class DamagedPrefs : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPrefs, OneErrorLineNamingTheFileAndReadsAsEmpty) {
  TempDir dir;
  const std::string path = dir.File("prefs.txt");
  WriteFile(path, GetParam().bytes);
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  FilePrefs p(path);
  EXPECT_TRUE(p.values().empty());
  EXPECT_EQ(p.GetInt("level"), 0);
  ASSERT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_EQ(capture.Lines().size(), 1u);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, path)) << capture.Lines()[0].text;
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "damaged")) << capture.Lines()[0].text;
  // The store works afterwards and replaces the damaged file.
  p.SetInt("level", 2);
  EXPECT_EQ(FilePrefs(path).GetInt("level"), 2);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPrefs, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Prefs, ValidFileReadsWithoutErrors) {
  TempDir dir;
  const std::string path = dir.File("prefs.txt");
  WriteFile(path, ValidText());
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  FilePrefs p(path);
  EXPECT_EQ(p.GetInt("best"), 1234);
  EXPECT_EQ(p.values().size(), 3u);
  EXPECT_EQ(capture.Lines().size(), 0u);
  EXPECT_FALSE(FilePrefs(dir.File("absent.txt")).HasKey("best"));
  EXPECT_EQ(capture.Lines().size(), 0u) << "a missing file is an empty store, not an error";
}

// Files written before the checksum was added load as they always did, and the next change
// rewrites them with one.
TEST(Prefs, AFileWithoutTheChecksumStillLoads) {
  TempDir dir;
  const std::string path = dir.File("prefs.txt");
  WriteFile(path, "pieces-prefs 1\nCurrentLevel=12\nodd%3Dkey%25=-5\nend\n");
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  FilePrefs p(path);
  EXPECT_EQ(p.GetInt("CurrentLevel"), 12);
  EXPECT_EQ(p.GetInt("odd=key%"), -5);
  EXPECT_EQ(p.values().size(), 2u);
  p.SetInt("CurrentScene", 4);
  const std::string rewritten = ReadFile(path);
  EXPECT_EQ(rewritten.rfind("pieces-prefs 2\n", 0), 0u) << rewritten;
  EXPECT_EQ(FilePrefs(path).values().size(), 3u);
  EXPECT_TRUE(capture.Lines().empty());
}

// Every single-bit flip of a saved file is either refused (one error line, an empty store)
// or reads back the very values that were saved: damage never changes values silently.
TEST(Prefs, NoSingleBitFlipOfASavedFileChangesValuesSilently) {
  using Values = std::map<std::string, int, std::less<>>;
  const std::vector<Values> stores = {
      {{"CurrentLevel", 12}, {"CurrentScene", 3}, {"HasSeenTutorial", 1}},
      {{"odd key=%\n", -2147483647 - 1}, {"max", 2147483647}, {"z", 0}},
      {},
  };
  TempDir dir;
  const std::string saved = dir.File("saved.txt");
  const std::string flipped = dir.File("flipped.txt");
  for (const Values& values : stores) {
    std::remove(saved.c_str());
    {
      FilePrefs p(saved);
      for (const auto& [key, value] : values) p.SetInt(key, value);
      if (values.empty()) p.DeleteAll();
    }
    const std::string bytes = ReadFile(saved);
    ASSERT_FALSE(bytes.empty());
    int refused = 0, same = 0;
    std::vector<std::string> silent;
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
      std::string damaged = bytes;
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      WriteFile(flipped, damaged);
      CaptureSink capture;
      ScopedLogSink scoped(capture);
      const FilePrefs read(flipped);
      if (capture.Count(LogLevel::Error) == 1 && capture.Lines().size() == 1 &&
          read.values().empty()) {
        ++refused;
      } else if (capture.Lines().empty() && read.values() == values) {
        ++same;
      } else if (silent.size() < 5) {
        silent.push_back("byte " + std::to_string(bit / 8) + " bit " + std::to_string(bit % 8) +
                         ": " + std::to_string(read.values().size()) + " values, " +
                         std::to_string(capture.Lines().size()) + " log lines");
      }
    }
    const std::size_t flips = bytes.size() * 8;
    EXPECT_EQ(static_cast<std::size_t>(refused + same), flips)
        << flips - static_cast<std::size_t>(refused + same) << " of " << flips
        << " flips load with other values, e.g. " << ::testing::PrintToString(silent);
  }
}

// When the variable is set, the program is the traced child of the test below: it saves one
// value into the named file and ends before any test runs.
const bool kTracedWrite = [] {
  const char* path = std::getenv("PIECES_PREFS_TRACED_WRITE");
  if (!path) return false;
  FilePrefs(path).SetInt("level", 3);
  std::_Exit(0);
}();

// After the rename, the folder itself is flushed: the rename is an entry of the folder, and
// without that a power cut can bring the old file back. Seen from outside, in the system
// calls of a child that saves once.
TEST(Prefs, TheFolderIsFlushedAfterTheRename) {
  (void)kTracedWrite;
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  const std::string folder = fs::path(dir.File("x")).parent_path().string();
  const std::string path = dir.File("prefs.txt");
  const std::string traceFile = dir.File("trace.txt");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("PIECES_PREFS_TRACED_WRITE", path.c_str(), 1);
    ::execlp("strace", "strace", "-f", "-qq", "-o", traceFile.c_str(), "-e",
             "trace=openat,fsync,fdatasync,rename,renameat,renameat2", self.c_str(),
             static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (!fs::exists(path)) GTEST_SKIP() << "strace cannot trace a program here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The calls in order: the temporary file is opened, synced and renamed over the file,
  // then the folder is opened and synced.
  const std::string temp = path + ".tmp";
  const std::vector<std::string> steps = {
      "the temporary file is opened", "the temporary file is synced",
      "the temporary file is renamed over the file", "the folder is opened after the rename",
      "the folder is synced after the rename"};
  std::size_t done = 0;
  std::string fd;
  std::ifstream trace(traceFile);
  for (std::string line; done < steps.size() && std::getline(trace, line);) {
    const bool ok =
        line.find(" = ") != std::string::npos && line.find(" = -1") == std::string::npos;
    const std::string result = ok ? line.substr(line.rfind(" = ") + 3) : "";
    const bool opens = ok && line.find("openat(") != std::string::npos;
    const bool syncs = ok && line.find("fsync(" + fd + ")") != std::string::npos;
    if (done == 0 && opens && line.find('"' + temp + '"') != std::string::npos) {
      fd = result;
      ++done;
    } else if ((done == 1 || done == 4) && syncs) {
      ++done;
    } else if (done == 2 && ok && line.find("rename") != std::string::npos &&
               line.find('"' + temp + "\", \"" + path + '"') != std::string::npos) {
      ++done;
    } else if (done == 3 && opens && line.find('"' + folder + '"') != std::string::npos &&
               line.find("O_DIRECTORY") != std::string::npos) {
      fd = result;
      ++done;
    }
  }
  EXPECT_EQ(done, steps.size()) << "missing: " << steps[std::min(done, steps.size() - 1)];
  EXPECT_EQ(FilePrefs(path).GetInt("level"), 3);
}

// A child process writes increasing values as fast as it can and is killed with SIGKILL at
// random moments. After every kill, a fresh store reads the file: always a valid store,
// holding a value the child had written (the previous one or a newer one), with the second
// key consistent with the first (both come from one write).
TEST(Prefs, NeverLostWhenKilledAtRandomMoments) {
  TempDir dir;
  const std::string path = dir.File("prefs.txt");
  {
    FilePrefs seed(path);
    seed.SetInt("counter", 0);
    seed.SetInt("check", 0);
  }
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> sleepMicros(0, 3000);
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  int last = 0, lastCheck = 0;
  int advanced = 0;
  constexpr int kKills = 300;
  for (int round = 0; round < kKills; ++round) {
    const int start = last + 1;
    // The child says when it has opened the store and begins to write, so that the kill's
    // random moment falls among its writes and not in its start-up, however busy the machine.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      FilePrefs p(path);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(1);
      for (int v = start;; ++v) {
        p.SetInt("counter", v);
        p.SetInt("check", v * 7 + 1);
      }
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    FilePrefs read(path);
    ASSERT_EQ(capture.Count(LogLevel::Error), 0)
        << "round " << round << ": " << capture.Lines().front().text << "\nfile:\n"
        << ReadFile(path);
    ASSERT_TRUE(read.HasKey("counter")) << "round " << round;
    const int value = read.GetInt("counter");
    ASSERT_TRUE(value == last || value >= start) << "round " << round << ": " << value;
    const int check = read.GetInt("check");
    // The child sets counter, then check: the file holds a state that existed, so check is of
    // this counter, of the one before it (from this child), or unchanged (when this child
    // wrote no more than its first counter).
    const bool both = check == value * 7 + 1;
    const bool counterOnly = value > start && check == (value - 1) * 7 + 1;
    const bool unchanged = (value == last || value == start) && check == lastCheck;
    ASSERT_TRUE(both || counterOnly || unchanged)
        << "round " << round << ": counter " << value << " check " << check << " (before: " << last
        << ", " << lastCheck << ")";
    if (value != last) ++advanced;
    last = value;
    lastCheck = check;
  }
  EXPECT_GT(advanced, kKills / 10) << "the child hardly ever got to write";
  RecordProperty("rounds_with_new_values", advanced);
  RecordProperty("last_value", last);
}

}  // namespace
}  // namespace pieces::test
