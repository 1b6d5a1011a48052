#include "engine/prefs/prefs.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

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
constexpr std::string_view kHeader = "pieces-prefs 1";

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
}  // namespace

std::string EncodePrefs(const std::map<std::string, int, std::less<>>& values) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [key, value] : values) out += Escape(key) + "=" + std::to_string(value) + "\n";
  out += "end\n";  // a file cut short lacks it
  return out;
}

bool DecodePrefs(std::string_view text, std::map<std::string, int, std::less<>>& values,
                 std::string& why) {
  values.clear();
  std::size_t pos = 0;
  int lineNumber = 0;
  bool ended = false;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      why = "line " + std::to_string(lineNumber + 1) + " is not terminated";
      values.clear();
      return false;
    }
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNumber;
    if (ended) {
      why = "text after the end marker";
      values.clear();
      return false;
    }
    if (lineNumber == 1) {
      if (line != kHeader) {
        why = "the first line is not \"" + std::string(kHeader) + "\"";
        return false;
      }
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    const std::size_t eq = line.rfind('=');
    std::string key;
    int value = 0;
    if (eq == std::string_view::npos || !Unescape(line.substr(0, eq), key)) {
      why = "line " + std::to_string(lineNumber) + " is not key=value";
      values.clear();
      return false;
    }
    const std::string_view number = line.substr(eq + 1);
    auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size()) {
      why = "line " + std::to_string(lineNumber) + " has no whole 32-bit number after '='";
      values.clear();
      return false;
    }
    values[key] = value;
  }
  if (lineNumber == 0) return true;  // an empty file is an empty store
  if (!ended) {
    why = "the end marker is missing (the file was cut short)";
    values.clear();
    return false;
  }
  return true;
}

FilePrefs::FilePrefs(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: an empty store
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string why;
  // Persist never writes an empty file (there is always the header and the end marker), so
  // an empty one was cut short: report it like any other damage.
  if (buffer.str().empty())
    Log::Error("The preferences file \"" + path_ +
               "\" is damaged (it is empty: the file was cut short); it is read as empty");
  else if (!DecodePrefs(buffer.str(), values_, why))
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
  }
}

}  // namespace pieces
