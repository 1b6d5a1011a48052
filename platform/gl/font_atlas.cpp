/*
 * Keeps glyph distance fields in one single-channel image and lays text out as quads that sample
 * it. Load reads the metrics of a fixed character set; Bake draws a glyph into the image later,
 * called by Prepare for given text or by BakeAhead in small portions. TakeDirtyRows hands over the
 * rows changed since the last call. Measuring and layout only look glyphs up, so text that was not
 * prepared still advances the pen but may yield no quads. Metrics are stored in pixels at the bake
 * size and scaled by font size over bake size.
 */
#include "platform/gl/font_atlas.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// The implementation lives here, in this library only: libstb is not linked.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "engine/data/file_bytes.h"
#include "engine/log/log.h"

namespace pieces::gl {

namespace {

// Printable ASCII and Latin-1, and a few signs games like to show.
std::vector<std::uint32_t> BakedCodepoints() {
  std::vector<std::uint32_t> cps;
  for (std::uint32_t c = 32; c < 127; ++c) cps.push_back(c);
  for (std::uint32_t c = 160; c < 256; ++c) cps.push_back(c);
  for (std::uint32_t c :
       {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x2190u, 0x2191u,
        0x2192u, 0x2193u, 0x2605u, 0x2606u, 0x2713u, 0x2715u, 0x2764u, 0x20ACu})
    cps.push_back(c);
  return cps;
}

// Decodes one code point and advances i; malformed bytes read as U+FFFD.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
  // The caller guarantees that i is inside s.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so the next call starts with it: the bytes C3 41 give
    // U+FFFD and then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

std::vector<std::uint32_t> Decode(std::string_view s) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  while (i < s.size()) out.push_back(NextCodepoint(s, i));
  return out;
}

}  // namespace

struct FontAtlas::Face {
  std::vector<unsigned char> file;  // stbtt reads the font from here: it must not move
  stbtt_fontinfo info{};
};

// Defined here because Face is a complete type only in this file, and destroying the pointer to it
// needs that.
FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

bool FontAtlas::Load(const std::string& path, std::string* why) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    if (why) *why = "cannot open \"" + path + "\"";
    return false;
  }
  // Built aside until the font is accepted, so a failed load leaves the current font in use.
  // Moving the pointer later does not move the bytes that info refers to.
  auto face = std::make_unique<Face>();
  face->file.assign(bytes.begin(), bytes.end());
  const unsigned char* data = face->file.data();
  if (face->file.empty() ||
      !stbtt_InitFont(&face->info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
    if (why) *why = "\"" + path + "\" is not a TrueType font";
    return false;
  }
  const stbtt_fontinfo& info = face->info;
  scale_ = stbtt_ScaleForPixelHeight(&info, bakeSize_);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  ascent_ = static_cast<float>(asc) * scale_;
  descent_ = static_cast<float>(desc) * scale_;
  lineGap_ = static_cast<float>(gap) * scale_;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The top of 'H' gives the capital height by which LayoutText centres a block vertically.
  capHeight_ = stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1)
                   ? static_cast<float>(y1) * scale_
                   : ascent_ * 0.7f;

  // Metrics of every glyph now (cheap); distance fields when first needed (slow).
  glyphs_.clear();
  for (const std::uint32_t cp : BakedCodepoints()) {
    const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    // Index 0 is the font's missing-glyph box. Leaving such characters out makes Find fall back to
    // '?'; the space is kept for its advance.
    if (index == 0 && cp != ' ') continue;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    Glyph g;
    g.advance = static_cast<float>(advance) * scale_;
    g.index = index;
    glyphs_[cp] = g;
  }
  face_ = std::move(face);
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  shelves_.clear();
  full_ = false;
  aheadNext_ = 0;
  // All rows count as changed, so the cleared image replaces what was taken from the previous
  // font.
  dirtyFirst_ = 0;
  dirtyEnd_ = height_;
  // 95 is 127 - 32, the printable ASCII characters; Kerning fills the pair table on demand.
  asciiKerning_.assign(95 * 95, 0.0f);
  kerningKnown_.assign(95 * 95, false);
  return true;
}

void FontAtlas::Bake(Glyph& g) {
  // Set before anything can return early, so a blank glyph is not tried again on each call.
  g.baked = true;
  const int padding = static_cast<int>(spread_);
  // The outline has value 128 and the field drops by distScale per pixel, reaching 0 at spread_
  // pixels outside, just where the padding ends. A spread of 8 would give 16 per pixel.
  const float distScale = 128.0f / spread_;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* bitmap = stbtt_GetGlyphSDF(&face_->info, scale_, g.index, padding, 128, distScale,
                                            &w, &h, &xoff, &yoff);
  if (!bitmap) return;  // a blank glyph: a space
  // The first shelf it fits on without wasting much height, else a new shelf below.
  Shelf* shelf = nullptr;
  for (Shelf& s : shelves_) {
    // A glyph must fill at least three fifths of the shelf's height: a shelf of 40 takes heights
    // from 24 to 40. The extra pixel in width separates neighbours, so filtered sampling does not
    // mix them.
    if (h <= s.height && h * 5 >= s.height * 3 && s.x + w + 1 <= width_) {
      shelf = &s;
      break;
    }
  }
  if (!shelf) {
    // Shelves are stacked downwards, so the last one alone tells where free rows begin.
    const int y = shelves_.empty() ? 1 : shelves_.back().y + shelves_.back().height + 1;
    if (y + h + 1 <= height_ && w + 2 <= width_) shelf = &shelves_.emplace_back(Shelf{y, h, 1});
  }
  if (!shelf) {
    // No room left: the glyph shows as '?' (if that made it in), at its own advance.
    if (!full_) Log::Warning("The font atlas is full; further glyphs show as '?'");
    full_ = true;
    // The picture is borrowed from '?', but the glyph keeps its advance and its index, which
    // Kerning uses. The flag is set again because '?' itself may not be baked yet.
    if (const Glyph* q = Find('?'); q && q != &g) {
      const float advance = g.advance;
      const int index = g.index;
      g = *q;
      g.advance = advance;
      g.index = index;
      g.baked = true;  // never tried again
    }
    stbtt_FreeSDF(bitmap, nullptr);
    return;
  }
  const glm::ivec2 spot(shelf->x, shelf->y);
  shelf->x += w + 1;
  // The bitmap is packed at w bytes a row while the atlas has width_, so rows are copied one by
  // one.
  for (int row = 0; row < h; ++row)
    std::copy_n(bitmap + row * w, w, pixels_.begin() + (spot.y + row) * width_ + spot.x);
  stbtt_FreeSDF(bitmap, nullptr);
  // first >= end means that nothing is pending. Otherwise the range grows to cover both areas,
  // including unchanged rows between them.
  if (dirtyFirst_ >= dirtyEnd_) {
    dirtyFirst_ = spot.y;
    dirtyEnd_ = spot.y + h;
  } else {
    dirtyFirst_ = std::min(dirtyFirst_, spot.y);
    dirtyEnd_ = std::max(dirtyEnd_, spot.y + h);
  }
  g.uvMin = glm::vec2(spot) / glm::vec2(width_, height_);
  g.uvMax = glm::vec2(spot + glm::ivec2(w, h)) / glm::vec2(width_, height_);
  // The rasterizer counts y downwards and text layout counts it upwards: a yoff of -30 means that
  // the top lies 30 above the baseline.
  g.offset = glm::vec2(xoff, -yoff);
  g.size = glm::vec2(w, h);
}

// Call it before LayoutText, which cannot bake. Glyphs already baked cost just a lookup.
void FontAtlas::Prepare(std::string_view utf8) {
  if (!loaded()) return;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::uint32_t cp = NextCodepoint(utf8, i);
    if (glyphs_.find(cp) == glyphs_.end()) cp = '?';  // what a missing glyph shows
    if (auto it = glyphs_.find(cp); it != glyphs_.end() && !it->second.baked) Bake(it->second);
  }
}

bool FontAtlas::BakeAhead(int count) {
  static const std::vector<std::uint32_t> order = [] {
    std::vector<std::uint32_t> cps;
    for (std::uint32_t c = '0'; c <= '9'; ++c) cps.push_back(c);
    for (std::uint32_t c = 'A'; c <= 'Z'; ++c) cps.push_back(c);
    for (std::uint32_t c = 'a'; c <= 'z'; ++c) cps.push_back(c);
    for (std::uint32_t c = 33; c < 127; ++c)
      if (!std::isalnum(static_cast<int>(c))) cps.push_back(c);
    return cps;
  }();
  if (!loaded()) return false;
  // count limits the glyphs baked, not the characters looked at. aheadNext_ keeps the place
  // between calls, and the result tells whether characters are left.
  while (aheadNext_ < order.size() && count > 0) {
    const std::uint32_t cp = order[aheadNext_++];
    if (auto it = glyphs_.find(cp); it != glyphs_.end() && !it->second.baked) {
      Bake(it->second);
      --count;
    }
  }
  return aheadNext_ < order.size();
}

bool FontAtlas::TakeDirtyRows(int& first, int& end) {
  if (dirtyFirst_ >= dirtyEnd_) return false;
  first = dirtyFirst_;
  end = dirtyEnd_;
  // Taking the range empties it; end is one past the last changed row.
  dirtyFirst_ = dirtyEnd_ = 0;
  return true;
}

// Null comes back only when the font has no '?' either.
const FontAtlas::Glyph* FontAtlas::Find(std::uint32_t codepoint) const {
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return &it->second;
  if (auto it = glyphs_.find('?'); it != glyphs_.end()) return &it->second;
  return nullptr;
}

float FontAtlas::Kerning(std::uint32_t left, std::uint32_t right) const {
  if (left < 32 || left >= 127 || right < 32 || right >= 127 || asciiKerning_.empty()) return 0.0f;
  const std::size_t k = (left - 32) * 95 + (right - 32);
  // Each pair is asked of the font once. This const method writes the cache, so calls must not
  // overlap between threads. For 'A' and 'V' the slot is 33 * 95 + 54 = 3189.
  if (!kerningKnown_[k]) {
    kerningKnown_[k] = true;
    const auto index = [this](std::uint32_t cp) {
      const auto it = glyphs_.find(cp);
      return it != glyphs_.end() ? it->second.index : 0;
    };
    asciiKerning_[k] =
        static_cast<float>(stbtt_GetGlyphKernAdvance(&face_->info, index(left), index(right))) *
        scale_;
  }
  return asciiKerning_[k];
}

namespace {

float LineWidth(const FontAtlas& atlas, const std::vector<std::uint32_t>& cps, std::size_t from,
                std::size_t to, float k) {
  float w = 0.0f;
  for (std::size_t i = from; i < to; ++i) {
    if (const auto* g = atlas.Find(cps[i])) w += g->advance * k;
    // No kerning follows the last character, so a line's width does not depend on what comes after
    // it.
    if (i + 1 < to) w += atlas.Kerning(cps[i], cps[i + 1]) * k;
  }
  return w;
}

}  // namespace

float MeasureLine(const FontAtlas& atlas, std::string_view utf8, float fontSize) {
  if (!atlas.loaded()) return 0.0f;
  const auto cps = Decode(utf8);
  return LineWidth(atlas, cps, 0, cps.size(), fontSize / atlas.bakeSize());
}

void LayoutText(const FontAtlas& atlas, std::string_view utf8, float fontSize, TextAlign align,
                const Rect& rect, std::vector<GlyphQuad>& out) {
  if (!atlas.loaded() || fontSize <= 0.0f || utf8.empty()) return;
  const float k = fontSize / atlas.bakeSize();
  const auto cps = Decode(utf8);

  // Break into lines: at '\n', and at the last space that keeps a line inside the rect.
  struct Line {
    std::size_t from, to;
  };
  std::vector<Line> lines;
  const float maxWidth = rect.Size().x;
  // A rect no wider than one font size switches wrapping off, so an empty rect still gets whole
  // lines.
  const bool wrap = maxWidth > fontSize;
  std::size_t start = 0;
  // start may equal the size: "a\n" gives the lines [0, 1) and [2, 2), the second one empty.
  while (start <= cps.size()) {
    std::size_t end = start;
    while (end < cps.size() && cps[end] != '\n') ++end;
    std::size_t from = start;
    while (wrap && LineWidth(atlas, cps, from, end, k) > maxWidth) {
      // cut moves left to just after the last space whose preceding text fits. If only "ab" of "ab
      // cd" fits, cut is 3: the line is [0, 2), the space is dropped and the rest starts at 3.
      std::size_t cut = end;
      while (cut > from + 1 &&
             !(cps[cut - 1] == ' ' && LineWidth(atlas, cps, from, cut - 1, k) <= maxWidth))
        --cut;
      if (cut <= from + 1) break;  // one long word: let it overflow
      lines.push_back({from, cut - 1});
      from = cut;
    }
    lines.push_back({from, end});
    if (end >= cps.size()) break;
    start = end + 1;
  }

  const float lineHeight = (atlas.ascent() - atlas.descent() + atlas.lineGap()) * k;
  const float capHeight = atlas.capHeight() * k;
  // The loop above always adds a line, so the subtraction cannot wrap. Descenders are left out of
  // the height.
  const float blockHeight = capHeight + static_cast<float>(lines.size() - 1) * lineHeight;
  // y grows upwards. One line with capital height 14 around y 100 gets baseline 100 + 7 - 14 = 93,
  // and its capitals span 93 to 107.
  float baseline = std::round(rect.Center().y + 0.5f * blockHeight - capHeight);
  for (const Line& line : lines) {
    const float w = LineWidth(atlas, cps, line.from, line.to, k);
    float pen = rect.min.x;
    if (align == TextAlign::Center) pen = rect.Center().x - 0.5f * w;
    if (align == TextAlign::Right) pen = rect.max.x - w;
    pen = std::round(pen);
    for (std::size_t i = line.from; i < line.to; ++i) {
      const FontAtlas::Glyph* g = atlas.Find(cps[i]);
      if (!g) continue;
      // A glyph without a picture, such as a space, only moves the pen.
      if (g->size.x > 0.0f) {
        const glm::vec2 topLeft(pen + g->offset.x * k, baseline + g->offset.y * k);
        // Lower left corner first, then upper right. The v values are swapped because image rows
        // run downwards.
        out.push_back({{topLeft.x, topLeft.y - g->size.y * k},
                       {topLeft.x + g->size.x * k, topLeft.y},
                       {g->uvMin.x, g->uvMax.y},
                       {g->uvMax.x, g->uvMin.y}});
      }
      pen += g->advance * k;
      if (i + 1 < line.to) pen += atlas.Kerning(cps[i], cps[i + 1]) * k;
    }
    // The step is rounded too, so every baseline stays on a whole pixel.
    baseline -= std::round(lineHeight);
  }
}

}  // namespace pieces::gl
