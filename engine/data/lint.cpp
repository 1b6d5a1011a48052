/*
 * Loads the scenes of the build list and the templates, and gathers what is wrong with them in one
 * report. LintContent builds each scene in turn and hands it to the checks, which add their
 * findings to a shared LintReport. Load problems collect in a separate list, and the two are
 * merged at the end.
 */
#include "engine/data/lint.h"

#include <algorithm>
#include <set>

#include "engine/core/reflect.h"
#include "engine/data/content.h"
#include "engine/data/json_text.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {
// A button must name a component its target has, and an operation of that component.
void CheckButtons(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  for (const GameObject* object : all) {
    std::vector<Button*> buttons;
    object->GetComponents(buttons);
    for (const Button* b : buttons) {
      const std::string at = "object " + Quote(object->Path()) + ", component Button: ";
      const GameObject* target = b->target.Get();
      if (!target) {
        // The rest of the loop body reads through target, so a button without one gets only this
        // finding.
        report.Add(at + "no target object");
        continue;
      }
      const Component* bound = nullptr;
      for (const auto& c : target->Components())
        if (c->TypeName() == b->component) {
          // The first component whose type name matches is the one tested; a later one with the
          // same name is not looked at.
          bound = c.get();
          break;
        }
      if (!bound)
        report.Add(at + "the target " + Quote(target->Path()) + " has no component " +
                   Quote(b->component));
      else if (!bound->type() || !bound->type()->FindOperation(b->operation))
        report.Add(at + b->component + " has no operation " + Quote(b->operation));
    }
  }
}

// Paths reach only the first of two siblings with the same name.
void CheckSiblingNames(const Scene& scene, LintReport& report) {
  auto check = [&](const std::vector<Transform*>& level, const std::string& parent) {
    std::set<std::string> seen;
    std::set<std::string> told;
    for (const Transform* t : level) {
      const std::string& name = t->gameObject().name;
      // With three siblings named "Nut", the first enters seen, the second fails there but enters
      // told and is reported, and the third fails both: one finding per name and level.
      if (!seen.insert(name).second && told.insert(name).second)
        report.Add((parent.empty() ? std::string("two objects at the top")
                                   : "two children of " + Quote(parent)) +
                   " are named " + Quote(name) + "; a path reaches only the first");
    }
  };
  check(scene.Roots(), "");
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  for (const GameObject* o : all) check(o->transform().Children(), o->Path());
}

}  // namespace

const std::vector<LintCheck>& LintChecks() {
  static const std::vector<LintCheck> checks = {CheckButtons, CheckSiblingNames};
  return checks;
}

LintReport LintContent(ContentStore& store, const std::vector<LintCheck>& checks) {
  LintReport report;
  std::vector<std::string> problems;
  std::vector<std::string> scenes;
  store.ReadBuildList(scenes, problems);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    Scene scene(store.world(), scenes[i], static_cast<int>(i));
    if (!store.BuildScene(scenes[i], scene, problems)) continue;
    // Add puts this name in front of a finding at the moment of the call, so it must be set before
    // the checks run.
    report.file = ContentStore::DisplayName(scenes[i]);
    for (const LintCheck& check : checks) check(scene, report);
  }
  for (const std::string& name : store.TemplateNames()) store.LoadTemplate(name, problems);
  // A broken template or materials file is found by every scene that uses it: once is enough.
  std::set<std::string> seen;
  LintReport out;
  for (const std::string& p : problems)
    if (seen.insert(p).second) out.AddLine(p);
  // These lines already carry their file name, so AddLine is used; Add would prefix them again.
  for (const std::string& f : report.findings())
    if (seen.insert(f).second) out.AddLine(f);
  return out;
}

}  // namespace pieces
