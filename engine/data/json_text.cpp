/*
 * Moves JSON between files, text and values for code that collects problems instead of throwing.
 * Text loaded by ReadTextFile can go to ParseJsonText, which scans the nesting depth before it
 * parses. On failure each of the two adds one message starting with the display name and returns
 * false. Quote and DumpLine go the other way and replace invalid UTF-8, where the library's
 * default would throw.
 */
#include "engine/data/json_text.h"

#include "engine/data/file_bytes.h"

namespace pieces {

std::string Quote(std::string_view text) {
  // Names are nearly always plain: quote those directly, every object of a scene asks.
  bool plain = true;
  for (const char c : text) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // test.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  // Valid UTF-8 stays readable here, as escaping to ASCII is off; control characters, quotes and
  // backslashes are escaped.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DumpLine(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {
// The first place where the data nests deeper than kMaxJsonDepth, as line and column.
bool TooDeep(std::string_view text, int& line, int& column) {
  // Runs before the parse because code that walks a parsed value, such as dump, recurses once per
  // level and could exhaust the stack.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  line = 1;
  column = 0;
  for (const char c : text) {
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      // Columns start at 1 and count bytes, so a two-byte character advances by two.
      ++column;
    }
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets inside strings are never counted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}
}  // namespace

bool ParseJsonText(std::string_view display, std::string_view text, Json& out,
                   std::vector<std::string>& problems) {
  int line = 0;
  int column = 0;
  if (TooDeep(text, line, column)) {
    problems.push_back(std::string(display) + ": line " + std::to_string(line) + ", column " +
                       std::to_string(column) + ": the data nests deeper than " +
                       std::to_string(kMaxJsonDepth) + " levels");
    return false;
  }
  try {
    // A throw leaves out as it was, because the assignment happens only after a complete parse.
    out = Json::parse(text.begin(), text.end());
    return true;
  } catch (const Json::parse_error& e) {
    // The parser's text is "[json.exception.parse_error.101] parse error at line 3, column
    // 5: syntax error while parsing ..."; the part from "line" on is kept.
    std::string what = e.what();
    const std::size_t at = what.find("line ");
    // With no ']' in the text, npos + 1 wraps to 0 and the whole message is kept.
    what = at == std::string::npos ? what.substr(what.find(']') + 1) : what.substr(at);
    while (!what.empty() && what.front() == ' ') what.erase(0, 1);
    problems.push_back(std::string(display) + ": malformed JSON at " + what);
    return false;
  }
}

bool ReadTextFile(const std::filesystem::path& path, std::string_view display, std::string& out,
                  std::vector<std::string>& problems) {
  // With an error code these checks return false instead of throwing, so a failed lookup is also
  // reported as a missing file.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    problems.push_back(std::string(display) + ": the file does not exist");
    return false;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    problems.push_back(std::string(display) + ": not a file");
    return false;
  }
  if (!ReadFileBytes(path.string(), out)) {
    problems.push_back(std::string(display) + ": the file cannot be read");
    return false;
  }
  return true;
}

}  // namespace pieces
