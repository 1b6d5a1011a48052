// The state of objects as data, for traces and tests: everything a scene file can give an
// object, read back through the component registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pieces {

class GameObject;

// {"path", "active" (in the hierarchy), "position", "rotation" (Euler degrees), "scale"
// (all world space), "components": [{"type", "enabled", FIELD: VALUE, ...}, ...]}.
// The transform is given by the pose, not as a component. selectors ("Text.text", or
// "Text" for all of a component's fields) keep only those; none keeps everything. Pose
// numbers are rounded to 1e-4 and field numbers written at float precision, so dumps read
// the same on every machine.
void DumpObject(const GameObject& object, const std::vector<std::string>& selectors,
                nlohmann::ordered_json& out);

// Whether a selector names a registered component type and (when given) one of its fields;
// false with the reason.
bool CheckDumpSelector(std::string_view selector, std::string& why);

}  // namespace pieces
