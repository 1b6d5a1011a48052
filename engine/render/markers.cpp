/*
 * Turns markers into names and back through one table indexed by the enum's value, so the table's
 * order must follow the enum's.
 */
#include "engine/render/markers.h"

#include <array>

namespace pieces {

namespace {
constexpr std::array<std::string_view, static_cast<std::size_t>(Marker::kCount)> kNames = {
    "",     "circle", "square", "triangle", "diamond", "star",
    "plus", "cross",  "heart",  "ring",     "moon",    "bar"};
}  // namespace

std::string_view MarkerName(Marker marker) {
  const auto i = static_cast<std::size_t>(marker);
  return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<Marker> MarkerFromName(std::string_view name) {
  // Starts past entry 0, so no name ever yields kNone.
  for (std::size_t i = 1; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Marker>(i);
  return std::nullopt;
}

}  // namespace pieces
