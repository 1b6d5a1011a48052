// Content checks: every scene of the build list and every template must load, and each
// loaded scene passes the checks given: the engine's own (LintChecks()) and those the
// program adds for what its levels need, such as:
//
//   void CheckCanvas(const Scene& scene, LintReport& report) {
//     if (!scene.FindPath("Canvas")) report.Add("has no \"Canvas\"");
//   }
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pieces {

class Scene;
class ContentStore;

class LintReport {
 public:
  // The file being checked ("content/scenes/level1.json"); findings are prefixed with it.
  std::string file;
  void Add(const std::string& finding) { findings_.push_back(file + ": " + finding); }
  // A finding that names its file itself.
  void AddLine(std::string line) { findings_.push_back(std::move(line)); }
  const std::vector<std::string>& findings() const { return findings_; }
  bool clean() const { return findings_.empty(); }

 private:
  std::vector<std::string> findings_;
};

using LintCheck = std::function<void(const Scene&, LintReport&)>;

// The engine's own checks: button bindings, sibling names that make paths ambiguous.
const std::vector<LintCheck>& LintChecks();

// Loads the build list, every scene in it and every template under templates/, and runs
// checks on each scene that loads. Load problems come first, then the checks' findings,
// each once.
LintReport LintContent(ContentStore& store, const std::vector<LintCheck>& checks = LintChecks());

}  // namespace pieces
