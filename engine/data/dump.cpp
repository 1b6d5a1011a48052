/*
 * Turns one live object into ordered JSON by walking its components and the field table of each
 * component's registered type. Selectors are split at their first dot, both when DumpObject
 * filters with them and when CheckDumpSelector looks them up in the registry. DumpObject reports
 * no selector that matches nothing, so a misspelt one just gives fewer entries unless it is
 * checked first. Pose numbers are rounded, while field numbers keep full float precision.
 */
#include "engine/data/dump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/object.h"
#include "engine/core/reflect_types.h"
#include "engine/data/json_text.h"

namespace pieces {

namespace {
// Working in double keeps the widening error out of the result: 0.1f times 1e4 rounds to 1000,
// which gives 0.1. A tiny -0.00003 rounds to -0 and comes out as 0.
double RoundPose(float v) {
  const double r = std::round(static_cast<double>(v) * 1e4) / 1e4;
  return r == 0.0 ? 0.0 : r;  // no "-0"
}

nlohmann::ordered_json PoseJson(const glm::vec3& v) {
  return nlohmann::ordered_json::array({RoundPose(v.x), RoundPose(v.y), RoundPose(v.z)});
}

// Field values are floats stored as doubles: 0.1f would print as 0.10000000149011612.
// Each is replaced by the shortest decimal that reads back as the same float.
void TidyFloats(Json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return;
    const float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return;  // a true double field: keep it
    // The fewest digits that read back as f (9 always do); no floating to_chars, as
    // libc++ 13 lacks it.
    char buf[64];
    // 16777216 needs eight digits, as six read back as 16777200; 0.1f already stops at six, since
    // %g drops trailing zeros.
    for (int digits = 6; digits <= 9; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
      if (std::strtof(buf, nullptr) == f) break;
    }
    // Stored as the double nearest the short text; assigning f would bring the long digits back.
    value = std::strtod(buf, nullptr);
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) TidyFloats(item);
  }
}

// An empty field asks whether the component is wanted at all, so "Text.text" keeps the Text entry
// and then only its text field.
bool Selected(const std::vector<std::string>& selectors, std::string_view type,
              std::string_view field) {
  if (selectors.empty()) return true;
  for (const std::string& s : selectors) {
    const std::size_t dot = s.find('.');
    if (std::string_view(s).substr(0, dot) != type) continue;
    if (dot == std::string::npos || field.empty() || std::string_view(s).substr(dot + 1) == field)
      return true;
  }
  return false;
}
}  // namespace

void DumpObject(const GameObject& object, const std::vector<std::string>& selectors,
                nlohmann::ordered_json& out) {
  const Transform& t = object.transform();
  out["path"] = object.Path();
  out["active"] = object.activeInHierarchy();
  out["position"] = PoseJson(t.Position());
  glm::vec3 euler = t.EulerAngles();
  // An angle of 359.99997 would round to 360, the same direction as 0, so it is written as 0.
  for (int i = 0; i < 3; ++i)
    if (RoundPose(euler[i]) >= 360.0) euler[i] = 0.0f;
  out["rotation"] = PoseJson(euler);
  out["scale"] = PoseJson(t.LossyScale());
  auto components = nlohmann::ordered_json::array();
  for (const auto& c : object.Components()) {
    if (c.get() == &t) continue;
    const ComponentType* type = c->type();
    const std::string typeName(c->TypeName());
    if (!Selected(selectors, typeName, {})) continue;
    nlohmann::ordered_json entry;
    entry["type"] = typeName;
    entry["enabled"] = c->enabled();
    // A component without a registered type still gets an entry, with only its type name and
    // enabled flag.
    if (type)
      for (const FieldInfo& f : type->fields) {
        if (!Selected(selectors, typeName, f.name)) continue;
        Json value;
        f.type->Write(f.Address(c.get()), value);
        TidyFloats(value);
        entry[f.name] = value;
      }
    components.push_back(std::move(entry));
  }
  out["components"] = std::move(components);
}

bool CheckDumpSelector(std::string_view selector, std::string& why) {
  const std::size_t dot = selector.find('.');
  const std::string_view typeName = selector.substr(0, dot);
  const ComponentType* type = ComponentRegistry::Find(typeName);
  if (!type) {
    why = "unknown component type " + Quote(typeName);
    return false;
  }
  if (dot == std::string_view::npos) return true;
  // Only the first dot splits, so "A.b.c" looks for a field called "b.c".
  const std::string_view field = selector.substr(dot + 1);
  if (type->FindField(field)) return true;
  std::string known;
  for (const FieldInfo& f : type->fields) known += (known.empty() ? "" : ", ") + f.name;
  why = std::string(typeName) + " has no field " + Quote(field) +
        " (its fields: " + (known.empty() ? "none" : known) + ")";
  return false;
}

}  // namespace pieces
