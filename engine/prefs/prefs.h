// The preferences store: integers by string key. Every change is durable at once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pieces {

class Prefs {
 public:
  virtual ~Prefs() = default;
  int GetInt(std::string_view key) const;  // a missing key reads 0
  bool HasKey(std::string_view key) const;
  void SetInt(std::string_view key, int value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  const std::map<std::string, int, std::less<>>& values() const { return values_; }
  // Told about every change (traces).
  std::function<void(std::string_view op, std::string_view key, std::optional<int> value)> onChange;

 protected:
  // Makes the current values durable; called after every change.
  virtual void Persist() {}
  std::map<std::string, int, std::less<>> values_;
};

using MemoryPrefs = Prefs;

// Text form, used by the file and web stores: a header line, one "key=value" line each (keys
// escaped), and an end line that carries a CRC-32 of everything before it, so a changed byte
// is refused instead of read as other values.
std::string EncodePrefs(const std::map<std::string, int, std::less<>>& values);
// False with a reason when the text is damaged; values is then left empty. Texts of the
// first format, whose end line has no checksum, are still read.
bool DecodePrefs(std::string_view text, std::map<std::string, int, std::less<>>& values,
                 std::string& why);

// A small file written atomically: a temporary file, flushed to disk, renamed over the old
// one, and the folder flushed after the rename, so a crash or a power cut at any moment
// leaves either the old or the new values.
class FilePrefs final : public Prefs {
 public:
  explicit FilePrefs(std::string path);
  const std::string& path() const { return path_; }

 protected:
  void Persist() override;

 private:
  std::string path_;
};

}  // namespace pieces
