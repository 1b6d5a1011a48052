// Text: a TrueType font baked once into a signed-distance atlas, and the layout of a
// string inside a UI rectangle. Distance fields keep glyph edges crisp at every size a
// phone screen asks for, from one small texture. No GL here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/ui.h"

namespace pieces::gl {

class FontAtlas {
 public:
  struct Glyph {
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};
    glm::vec2 offset{0.0f};  // top-left corner of the bitmap from the pen, y up, in bake pixels
    glm::vec2 size{0.0f};    // bitmap size in bake pixels (0 for a blank glyph)
    float advance = 0.0f;
  };

  // Reads the font file and bakes the glyphs; false (with the reason in why) when the file
  // is missing or not a font.
  bool Load(const std::string& path, std::string* why = nullptr);
  bool loaded() const { return !pixels_.empty(); }

  // The glyph of a code point, or of '?' when the font has none; nullptr before Load.
  const Glyph* Find(std::uint32_t codepoint) const;
  float Kerning(std::uint32_t left, std::uint32_t right) const;

  float bakeSize() const { return bakeSize_; }
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative
  float lineGap() const { return lineGap_; }
  float capHeight() const { return capHeight_; }
  // The distance field spans this many bake pixels either side of an edge.
  float spread() const { return spread_; }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // one byte a texel

 private:
  float bakeSize_ = 48.0f;
  float spread_ = 6.0f;
  float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f, capHeight_ = 0.0f;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<std::uint32_t, Glyph> glyphs_;
  std::vector<float> asciiKerning_;  // 95 x 95 printable ASCII pairs
};

struct GlyphQuad {
  glm::vec2 min, max;  // screen pixels, y up
  glm::vec2 uvMin, uvMax;
};

// Places text inside rect at fontSize pixels: lines split at '\n' and wrapped at spaces
// to the rect's width, aligned horizontally, the block centred vertically on the capitals.
void LayoutText(const FontAtlas& atlas, std::string_view utf8, float fontSize, TextAlign align,
                const Rect& rect, std::vector<GlyphQuad>& out);

// Width in pixels of one line of text at fontSize (no wrapping).
float MeasureLine(const FontAtlas& atlas, std::string_view utf8, float fontSize);

}  // namespace pieces::gl
