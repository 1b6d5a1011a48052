// Content folders for tests: a copy of a checked-in folder in a temporary place, with
// files added or replaced, removed again when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace pieces::test {

inline std::filesystem::path TestContent() {
  return PIECES_TEST_CONTENT;
}
inline std::filesystem::path ProbeContent() {
  return PIECES_PROBE_CONTENT;
}

class TempContent {
 public:
  explicit TempContent(const std::filesystem::path& base) {
    std::random_device rd;
    parent_ = std::filesystem::temp_directory_path() /
              ("pieces-data-test-" + std::to_string(rd()) + std::to_string(rd()));
    root_ = parent_ / "content";
    std::filesystem::create_directories(parent_);
    std::filesystem::copy(base, root_, std::filesystem::copy_options::recursive);
  }
  ~TempContent() {
    std::error_code ec;
    std::filesystem::remove_all(parent_, ec);
  }
  TempContent(const TempContent&) = delete;
  TempContent& operator=(const TempContent&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // A folder beside the content folder, for files that must stay out of reach.
  std::filesystem::path outside() const { return parent_ / "outside"; }

  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteOutside(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(outside());
    std::ofstream(outside() / name, std::ios::binary) << text;
  }
  void Link(const std::string& relative, const std::filesystem::path& target) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::filesystem::create_symlink(target, root_ / relative);
  }

 private:
  std::filesystem::path parent_;
  std::filesystem::path root_;
};

}  // namespace pieces::test
