// Preferences: durable at once, never lost, a damaged file is an error line and reads as
// empty (docs/architecture.md section 2, "Preferences").
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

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
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FilePrefs p(path);
      for (int v = start;; ++v) {
        p.SetInt("counter", v);
        p.SetInt("check", v * 7 + 1);
      }
    }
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
        << "round " << round << ": counter " << value << " check " << check << " (before: "
        << last << ", " << lastCheck << ")";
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
