// Colour-blind markers: a shape for each colour of the games' pieces, drawn by the renderer
// on a piece's visible face while the player's setting is on. The shape only shows the
// colour; every game still matches pieces by colour. The one map from colour to shape is
// content/markers.json: each colour names its shape and the materials of that colour, so a
// colour looks the same, and carries the same shape, in every game.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pieces {

// The preferences key of the setting: 1 on, 0 or missing off. Read by the renderer on every
// frame, so a change shows on the next one.
inline constexpr const char* kColourBlindMarkersKey = "ColourBlindMarkers";

// The shapes, as markers.json names them. kNone: the material carries no marker.
enum class Marker : std::uint8_t {
  kNone,
  kCircle,
  kSquare,
  kTriangle,
  kDiamond,
  kStar,
  kPlus,
  kCross,
  kHeart,
  kRing,
  kMoon,
  kBar,
  kCount
};

// "circle", "square", ...; "" for kNone.
std::string_view MarkerName(Marker marker);
// The marker of a name; none for a name that is not a shape.
std::optional<Marker> MarkerFromName(std::string_view name);

}  // namespace pieces
