// Small helpers shared by the data layer's sources: reading JSON text with messages that
// name the file, line and column, and quoting text for messages. Not for wide inclusion:
// it brings in the full JSON header.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pieces {

using Json = nlohmann::json;

// Deeper data is refused before it is parsed, so no recursive walk over it can exhaust the
// stack (a scene nests about two levels of data for each level of objects).
constexpr int kMaxJsonDepth = 256;

// text as a JSON string literal ("\"Nut 3\""), invalid UTF-8 replaced, for messages.
std::string Quote(std::string_view text);

// Parses text; false with "FILE: malformed JSON at line L, column C: ..." in problems.
bool ParseJsonText(std::string_view display, std::string_view text, Json& out,
                   std::vector<std::string>& problems);

// Reads a whole file; false with "FILE: ..." in problems when it is missing or unreadable.
bool ReadTextFile(const std::filesystem::path& path, std::string_view display, std::string& out,
                  std::vector<std::string>& problems);

// A JSON value as one line, invalid UTF-8 replaced (dump would throw on it).
std::string DumpLine(const Json& value);

}  // namespace pieces
