/*
 * Turns JSON into a Readme and gathers a message for each problem it finds. LoadReadme reads the
 * file's text and passes it to ParseReadme, which parses it and passes the value to ReadReadme,
 * where the fields are checked. Messages are appended and the list is not cleared, so one list can
 * collect the problems of several files.
 */
#include "game/tools/authoring/readme.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace pieces {

namespace {

using Json = nlohmann::json;

std::string Describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    // Signed, unsigned and floating numbers are separate types in the library; all three land
    // here.
    default:
      return "a number";
  }
}

// Reads the string keys of an object; unknown keys and non-strings are problems.
void ReadStrings(const Json& in, const std::string& where,
                 std::initializer_list<std::pair<const char*, std::string*>> keys,
                 std::vector<std::string>& problems) {
  for (const auto& [key, value] : in.items()) {
    std::string* target = nullptr;
    for (const auto& [name, field] : keys)
      if (key == name) target = field;
    // target stays null when no entry of keys has this name, so one pointer tells both whether the
    // key is known and where its value goes.
    if (!target) {
      problems.push_back(where + ": unknown key \"" + key + "\"");
    } else if (!value.is_string()) {
      problems.push_back(where + "." + key + ": expected a string, found " + Describe(value));
    } else {
      *target = value.get<std::string>();
    }
  }
}

// A name inside the content folder: relative, no "..", no backslashes.
bool IsContentName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos)
    return false;
  std::size_t start = 0;
  // start may equal the size once, so that "icons/" yields an empty last part and is refused. For
  // "a/b" start runs 0, 2, 4 and the loop ends with both parts accepted.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part(name.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ReadReadme(const Json& in, Readme& out, std::vector<std::string>& problems) {
  // The caller's list may already hold messages, so success is judged by its growth and not by its
  // being empty.
  const std::size_t before = problems.size();
  if (!in.is_object()) {
    problems.push_back("readme: expected an object, found " + Describe(in));
    return false;
  }
  Readme readme;
  const Json* sections = nullptr;
  // The list under "sections" is kept apart because ReadStrings would report it as a non-string.
  // The pointer refers into in, while rest holds copies.
  Json rest = Json::object();
  for (const auto& [key, value] : in.items()) {
    if (key == "sections")
      sections = &value;
    else
      rest[key] = value;
  }
  ReadStrings(rest, "readme", {{"icon", &readme.icon}, {"title", &readme.title}}, problems);
  // An icon of the wrong type leaves the string empty, so it gets one message and not two.
  if (!readme.icon.empty() && !IsContentName(readme.icon))
    problems.push_back("readme.icon: \"" + readme.icon +
                       "\" is not a file name inside the content folder");
  if (sections) {
    if (!sections->is_array()) {
      problems.push_back("readme.sections: expected a list, found " + Describe(*sections));
    } else {
      for (std::size_t i = 0; i < sections->size(); ++i) {
        const Json& item = (*sections)[i];
        const std::string where = "readme.sections[" + std::to_string(i) + "]";
        if (!item.is_object()) {
          problems.push_back(where + ": expected an object, found " + Describe(item));
          // The remaining items are still checked, and i keeps counting, so each message carries
          // the item's index in the file.
          continue;
        }
        ReadmeSection section;
        ReadStrings(item, where,
                    {{"heading", &section.heading},
                     {"text", &section.text},
                     {"linkText", &section.linkText},
                     {"link", &section.link}},
                    problems);
        readme.sections.push_back(std::move(section));
      }
    }
  }
  if (problems.size() != before) return false;
  out = std::move(readme);
  return true;
}

bool ParseReadme(std::string_view text, Readme& out, std::vector<std::string>& problems) {
  // The last argument turns exceptions off: bad text gives a discarded value instead.
  const Json in = Json::parse(text.begin(), text.end(), nullptr, false);
  if (in.is_discarded()) {
    problems.push_back("readme: malformed JSON");
    return false;
  }
  return ReadReadme(in, out, problems);
}

bool LoadReadme(const std::filesystem::path& file, std::string_view display, Readme& out,
                std::vector<std::string>& problems) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    problems.push_back(std::string(display) + ": cannot be read");
    return false;
  }
  std::ostringstream text;
  text << stream.rdbuf();
  // Collected apart from the caller's list, so that only the messages of this file get the display
  // prefix.
  std::vector<std::string> found;
  if (ParseReadme(text.str(), out, found)) return true;
  for (std::string& problem : found) problems.push_back(std::string(display) + ": " + problem);
  return false;
}

}  // namespace pieces
