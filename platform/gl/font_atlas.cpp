#include "platform/gl/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

// The implementation lives here, in this library only: libstb is not linked.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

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
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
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

bool FontAtlas::Load(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot open \"" + path + "\"";
    return false;
  }
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (file.empty() ||
      !stbtt_InitFont(&info, file.data(), stbtt_GetFontOffsetForIndex(file.data(), 0))) {
    if (why) *why = "\"" + path + "\" is not a TrueType font";
    return false;
  }
  const float scale = stbtt_ScaleForPixelHeight(&info, bakeSize_);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  ascent_ = static_cast<float>(asc) * scale;
  descent_ = static_cast<float>(desc) * scale;
  lineGap_ = static_cast<float>(gap) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  capHeight_ = stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1)
                   ? static_cast<float>(y1) * scale
                   : ascent_ * 0.7f;

  // Bake every glyph's distance field, then pack them on shelves in a 1024-wide atlas.
  struct Baked {
    std::uint32_t cp;
    int w, h, xoff, yoff;
    unsigned char* bitmap;
  };
  std::vector<Baked> baked;
  glyphs_.clear();
  const int padding = static_cast<int>(spread_);
  const float distScale = 128.0f / spread_;
  for (const std::uint32_t cp : BakedCodepoints()) {
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) == 0 && cp != ' ') continue;
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &advance, &lsb);
    Glyph g;
    g.advance = static_cast<float>(advance) * scale;
    glyphs_[cp] = g;
    Baked b{cp, 0, 0, 0, 0, nullptr};
    b.bitmap = stbtt_GetCodepointSDF(&info, scale, static_cast<int>(cp), padding, 128, distScale,
                                     &b.w, &b.h, &b.xoff, &b.yoff);
    if (b.bitmap) baked.push_back(b);
  }
  std::sort(baked.begin(), baked.end(), [](const Baked& a, const Baked& b) { return a.h > b.h; });
  width_ = 1024;
  int x = 1, y = 1, shelf = 0;
  std::vector<glm::ivec2> spots(baked.size());
  for (std::size_t i = 0; i < baked.size(); ++i) {
    if (x + baked[i].w + 1 > width_) {
      x = 1;
      y += shelf + 1;
      shelf = 0;
    }
    spots[i] = {x, y};
    x += baked[i].w + 1;
    shelf = std::max(shelf, baked[i].h);
  }
  height_ = 1;
  while (height_ < y + shelf + 1) height_ *= 2;
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  for (std::size_t i = 0; i < baked.size(); ++i) {
    const Baked& b = baked[i];
    for (int row = 0; row < b.h; ++row)
      std::copy_n(b.bitmap + row * b.w, b.w,
                  pixels_.begin() + (spots[i].y + row) * width_ + spots[i].x);
    Glyph& g = glyphs_[b.cp];
    g.uvMin = glm::vec2(spots[i]) / glm::vec2(width_, height_);
    g.uvMax = glm::vec2(spots[i] + glm::ivec2(b.w, b.h)) / glm::vec2(width_, height_);
    g.offset = glm::vec2(b.xoff, -b.yoff);
    g.size = glm::vec2(b.w, b.h);
    stbtt_FreeSDF(b.bitmap, nullptr);
  }

  asciiKerning_.assign(95 * 95, 0.0f);
  for (int a = 0; a < 95; ++a)
    for (int b = 0; b < 95; ++b)
      asciiKerning_[static_cast<std::size_t>(a * 95 + b)] =
          static_cast<float>(stbtt_GetCodepointKernAdvance(&info, a + 32, b + 32)) * scale;
  return true;
}

const FontAtlas::Glyph* FontAtlas::Find(std::uint32_t codepoint) const {
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return &it->second;
  if (auto it = glyphs_.find('?'); it != glyphs_.end()) return &it->second;
  return nullptr;
}

float FontAtlas::Kerning(std::uint32_t left, std::uint32_t right) const {
  if (left < 32 || left >= 127 || right < 32 || right >= 127 || asciiKerning_.empty()) return 0.0f;
  return asciiKerning_[(left - 32) * 95 + (right - 32)];
}

namespace {

float LineWidth(const FontAtlas& atlas, const std::vector<std::uint32_t>& cps, std::size_t from,
                std::size_t to, float k) {
  float w = 0.0f;
  for (std::size_t i = from; i < to; ++i) {
    if (const auto* g = atlas.Find(cps[i])) w += g->advance * k;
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
  const bool wrap = maxWidth > fontSize;
  std::size_t start = 0;
  while (start <= cps.size()) {
    std::size_t end = start;
    while (end < cps.size() && cps[end] != '\n') ++end;
    std::size_t from = start;
    while (wrap && LineWidth(atlas, cps, from, end, k) > maxWidth) {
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
  const float blockHeight = capHeight + static_cast<float>(lines.size() - 1) * lineHeight;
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
      if (g->size.x > 0.0f) {
        const glm::vec2 topLeft(pen + g->offset.x * k, baseline + g->offset.y * k);
        out.push_back({{topLeft.x, topLeft.y - g->size.y * k},
                       {topLeft.x + g->size.x * k, topLeft.y},
                       {g->uvMin.x, g->uvMax.y},
                       {g->uvMax.x, g->uvMin.y}});
      }
      pen += g->advance * k;
      if (i + 1 < line.to) pen += atlas.Kerning(cps[i], cps[i + 1]) * k;
    }
    baseline -= std::round(lineHeight);
  }
}

}  // namespace pieces::gl
