#include "engine/prefs/prefs.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/data/file_bytes.h"
#include "engine/log/log.h"

namespace pieces {

int Prefs::GetInt(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

bool Prefs::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void Prefs::SetInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  Persist();
  if (onChange) onChange("set", key, value);
}

void Prefs::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    values_.erase(it);
    Persist();
  }
  if (onChange) onChange("delete", key, std::nullopt);
}

void Prefs::DeleteAll() {
  values_.clear();
  Persist();
}

namespace {
// Files of today's format end with a checksum line; files of the first format, without one,
// are still read.
constexpr std::string_view kHeader = "pieces-prefs 2";
constexpr std::string_view kHeaderWithoutChecksum = "pieces-prefs 1";
constexpr std::string_view kEndMarker = "end";
// The last line of today's format: "end " and the checksum of every byte before the
// checksum, as 8 lowercase hexadecimal digits.
constexpr std::size_t kChecksumDigits = 8;

// CRC-32 (the reflected polynomial 0xEDB88320): it finds every change of one bit, and every
// change confined to 32 bits in a row, however long the file.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Hex8(std::uint32_t value) {
  char buf[kChecksumDigits + 1];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value));
  return buf;
}

// Exactly 8 lowercase hexadecimal digits, so that every stored checksum has one spelling.
bool ReadHex8(std::string_view digits, std::uint32_t& value) {
  if (digits.size() != kChecksumDigits) return false;
  value = 0;
  for (char c : digits) {
    unsigned d = 0;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else
      return false;
    value = value << 4 | d;
  }
  return true;
}

std::string Escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || c == '=' || u < 0x20 || u == 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    unsigned value = 0;
    auto r = std::from_chars(in.data() + i + 1, in.data() + i + 3, value, 16);
    if (r.ec != std::errc() || r.ptr != in.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

std::string LineName(int lineNumber) {
  return "line " + std::to_string(lineNumber);
}

// One "key=value" line into values; false with a reason otherwise.
bool ReadValueLine(std::string_view line, int lineNumber,
                   std::map<std::string, int, std::less<>>& values, std::string& why) {
  const std::size_t eq = line.rfind('=');
  std::string key;
  int value = 0;
  if (eq == std::string_view::npos || !Unescape(line.substr(0, eq), key)) {
    why = LineName(lineNumber) + " is not key=value";
    return false;
  }
  const std::string_view number = line.substr(eq + 1);
  auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size()) {
    why = LineName(lineNumber) + " has no whole 32-bit number after '='";
    return false;
  }
  values[key] = value;
  return true;
}

// The lines of text, each without its newline; false with a reason when the last one has
// none (the file was cut short in the middle of a line).
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines, std::string& why) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      why = LineName(static_cast<int>(lines.size()) + 1) + " is not terminated";
      return false;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return true;
}

// Today's format: the checksum on the last line is tested before any line is read, so a
// changed byte anywhere is refused whatever it turned into.
bool DecodeWithChecksum(std::string_view text, const std::vector<std::string_view>& lines,
                        std::map<std::string, int, std::less<>>& values, std::string& why) {
  const std::string_view last = lines.back();
  const std::string prefix = std::string(kEndMarker) + " ";
  if (lines.size() < 2 || last.size() != prefix.size() + kChecksumDigits ||
      last.substr(0, prefix.size()) != prefix) {
    why = "the end marker with the checksum is missing (the file was cut short)";
    return false;
  }
  std::uint32_t stored = 0;
  if (!ReadHex8(last.substr(prefix.size()), stored)) {
    why = "the checksum is not 8 hexadecimal digits";
    return false;
  }
  // Every byte up to the checksum digits: the lines before the last, and "end ".
  const std::size_t covered = text.size() - 1 - kChecksumDigits;
  if (Crc32(text.substr(0, covered)) != stored) {
    why = "the checksum does not match the contents";
    return false;
  }
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    if (!ReadValueLine(lines[i], static_cast<int>(i) + 1, values, why)) return false;
  return true;
}

// The first format: no checksum, a bare end marker that a file cut short lacks.
bool DecodeWithoutChecksum(const std::vector<std::string_view>& lines,
                           std::map<std::string, int, std::less<>>& values, std::string& why) {
  bool ended = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int lineNumber = static_cast<int>(i) + 1;
    if (ended) {
      why = "text after the end marker";
      return false;
    }
    if (lines[i] == kEndMarker) {
      ended = true;
      continue;
    }
    if (!ReadValueLine(lines[i], lineNumber, values, why)) return false;
  }
  if (!ended) {
    why = "the end marker is missing (the file was cut short)";
    return false;
  }
  return true;
}
}  // namespace

std::string EncodePrefs(const std::map<std::string, int, std::less<>>& values) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [key, value] : values) out += Escape(key) + "=" + std::to_string(value) + "\n";
  out += kEndMarker;
  out += ' ';
  out += Hex8(Crc32(out)) + "\n";
  return out;
}

bool DecodePrefs(std::string_view text, std::map<std::string, int, std::less<>>& values,
                 std::string& why) {
  values.clear();
  if (text.empty()) return true;  // an empty text is an empty store
  std::vector<std::string_view> lines;
  if (!SplitLines(text, lines, why)) return false;
  bool ok = false;
  if (lines.front() == kHeader) {
    ok = DecodeWithChecksum(text, lines, values, why);
  } else if (lines.front() == kHeaderWithoutChecksum) {
    ok = DecodeWithoutChecksum(lines, values, why);
  } else {
    why = "the first line is not \"" + std::string(kHeader) + "\" (nor \"" +
          std::string(kHeaderWithoutChecksum) + "\", the format without a checksum)";
  }
  if (!ok) values.clear();
  return ok;
}

namespace {
// The folder that holds path: "." for a bare file name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

FilePrefs::FilePrefs(std::string path) : path_(std::move(path)) {
  std::string text;
  if (!ReadFileBytes(path_, text)) return;  // no file yet: an empty store
  std::string why;
  // Persist never writes an empty file (there is always the header and the end marker), so
  // an empty one was cut short: report it like any other damage.
  if (text.empty())
    Log::Error("The preferences file \"" + path_ +
               "\" is damaged (it is empty: the file was cut short); it is read as empty");
  else if (!DecodePrefs(text, values_, why))
    Log::Error("The preferences file \"" + path_ + "\" is damaged (" + why +
               "); it is read as empty");
}

void FilePrefs::Persist() {
  const std::string text = EncodePrefs(values_);
  const std::string temp = path_ + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log::Error("The preferences file \"" + temp + "\" cannot be written");
    return;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path_.c_str()) != 0) {
    Log::Error("The preferences file \"" + path_ +
               "\" could not be replaced; the last change is not saved");
    ::unlink(temp.c_str());
    return;
  }
  // The rename lives in the folder: until the folder itself reaches the disk, a power cut
  // can bring back the old file (or none).
  const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A file system that cannot sync a folder says EINVAL; there is nothing more to do there.
  const bool synced = dir >= 0 && (::fsync(dir) == 0 || errno == EINVAL);
  if (dir >= 0) ::close(dir);
  if (!synced)
    Log::Error("The folder of the preferences file \"" + path_ +
               "\" could not be flushed to disk; the last change may be lost on a power cut");
}

}  // namespace pieces
