// The readme asset of the editor: a note for level authors with an icon, a title and
// sections of heading, text and an optional link. It has no behaviour; it is read from a
// "*.readme.json" file of the content folder:
//
//   {"icon": "icons/pieces.png", "title": "Content",
//    "sections": [{"heading": "Scenes", "text": "...", "linkText": "Format", "link": "..."}]}
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pieces {

struct ReadmeSection {
  std::string heading;
  std::string text;
  std::string linkText;
  std::string link;
};

struct Readme {
  // A picture inside the content folder ("" for none).
  std::string icon;
  std::string title;
  std::vector<ReadmeSection> sections;
};

// Reads a readme from its JSON. Every key is optional; an unknown key, a value that is not
// a string, or an icon path that leaves the content folder is a problem. All or nothing:
// on any problem out is left as it was, problems lists every one, and false is returned.
bool ReadReadme(const nlohmann::json& in, Readme& out, std::vector<std::string>& problems);
// As ReadReadme, from text; malformed JSON is a problem too.
bool ParseReadme(std::string_view text, Readme& out, std::vector<std::string>& problems);
// As ParseReadme, from a file; display names the file in messages.
bool LoadReadme(const std::filesystem::path& file, std::string_view display, Readme& out,
                std::vector<std::string>& problems);

}  // namespace pieces
