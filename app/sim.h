// `pieces sim`: runs the game headless from a script and writes its trace, JSON lines as
// docs/sim.md describes.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "engine/data/lint.h"

namespace pieces {

class World;

struct SimOptions {
  std::filesystem::path content = "content";
  // The preferences store: a file (FilePrefs) when set, else one in memory.
  std::string prefsFile;
  std::ostream* trace = nullptr;   // one JSON line each
  std::ostream* record = nullptr;  // the input as a script that replays to the same trace
  // Every trace line, for checks made after the run.
  std::vector<nlohmann::ordered_json>* lines = nullptr;
  // Called with the world once the script has run (to take a picture of it, say).
  std::function<void(World&)> onEnd;
};

// 0 when every command ran; 1, with error ("NAME:LINE: message"), when one could not (an
// object that is not there, a scene that does not load). The trace up to then is written.
int RunSim(const SimScript& script, const SimOptions& options, std::string& error);

// Checks a trace against expectations: JSON objects, one a line ("#" comments), each of
// which must match a later trace line than the one before it. A match has every key of
// the expectation with an equal value (objects compared the same way, key by key; lists
// item by item; numbers within 1e-4). false with the first expectation not met.
bool CheckTrace(const std::vector<nlohmann::ordered_json>& trace, std::string_view expectText,
                std::string_view expectName, std::string& error);

// `pieces lint`: runs the checks on the content folder; findings one a line on out; 0 when
// clean, 1 with findings.
int RunLint(const std::filesystem::path& content, std::ostream& out, std::ostream& err,
            const std::vector<LintCheck>& checks = LintChecks());

}  // namespace pieces
