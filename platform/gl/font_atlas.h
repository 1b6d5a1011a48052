// Text: a TrueType font baked into a signed-distance atlas, and the layout of a string
// inside a UI rectangle. Distance fields keep glyph edges crisp at every size a phone
// screen asks for, from one small texture. Glyphs are baked when a string first needs
// them (a distance field is slow to compute, far slower in a browser), and the rest of
// printable ASCII a few at a time between frames. No GL here.
#pragma once

#include <cstdint>
#include <memory>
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
    int index = 0;       // the font's glyph index
    bool baked = false;  // the distance field is in the atlas (or the glyph is blank)
  };

  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Reads the font file and the metrics of its glyphs; false (with the reason in why) when
  // the file is missing or not a font.
  bool Load(const std::string& path, std::string* why = nullptr);
  bool loaded() const { return !pixels_.empty(); }

  // Bakes every glyph of utf8 not baked yet. LayoutText draws only baked glyphs: call this
  // first with the same string.
  void Prepare(std::string_view utf8);
  // Bakes up to count more glyphs of printable ASCII (digits and letters first) that no
  // string has asked for yet, so later text rarely has to wait; false once all are baked.
  bool BakeAhead(int count);

  // The rows of pixels() changed since the last call, as [first, end); false when none.
  bool TakeDirtyRows(int& first, int& end);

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
  struct Face;
  void Bake(Glyph& glyph);

  float bakeSize_ = 48.0f;
  float spread_ = 6.0f;
  float scale_ = 0.0f;
  float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f, capHeight_ = 0.0f;
  // A fixed size, so texture coordinates already handed out stay valid as glyphs are added:
  // room for about 400 glyphs at the bake size, twice what the code points below need.
  int width_ = 1024, height_ = 1024;
  std::vector<std::uint8_t> pixels_;
  std::unique_ptr<Face> face_;
  std::unordered_map<std::uint32_t, Glyph> glyphs_;
  // Packing: rows of glyphs ("shelves"), each as tall as the tallest glyph that opened it.
  struct Shelf {
    int y, height, x;
  };
  std::vector<Shelf> shelves_;
  int dirtyFirst_ = 0, dirtyEnd_ = 0;
  bool full_ = false;
  std::size_t aheadNext_ = 0;
  // Kerning of printable ASCII pairs, looked up in the font the first time a pair is used.
  mutable std::vector<float> asciiKerning_;  // 95 x 95
  mutable std::vector<bool> kerningKnown_;
};

struct GlyphQuad {
  glm::vec2 min, max;  // screen pixels, y up
  glm::vec2 uvMin, uvMax;
};

// Places text inside rect at fontSize pixels: lines split at '\n' and wrapped at spaces
// to the rect's width, aligned horizontally, the block centred vertically on the capitals.
// Glyphs not baked yet take their room but are not drawn (see FontAtlas::Prepare).
void LayoutText(const FontAtlas& atlas, std::string_view utf8, float fontSize, TextAlign align,
                const Rect& rect, std::vector<GlyphQuad>& out);

// Width in pixels of one line of text at fontSize (no wrapping).
float MeasureLine(const FontAtlas& atlas, std::string_view utf8, float fontSize);

}  // namespace pieces::gl
