// Every text of every shipped level is readable on the phone sizes players have: its
// capitals at least 12 CSS pixels high, whether the page draws at one or at two pixels a
// CSS pixel (the browser build's limit; a phone of ratio 3 draws at 2), each word inside its
// rectangle's width (a line wraps at spaces, a word cannot), and the wrapped lines inside
// its rectangle's height, give or take a quarter of a line, so they cannot run into the
// text below. Panels that wait inactive are
// measured too, and the texts the games set while they play are measured as set after the
// opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/register_games.h"
#include "platform/gl/font_atlas.h"

namespace pieces {
namespace {

constexpr float kLeastCapHeight = 12.0f;

struct Screen {
  const char* name;
  glm::vec2 size;
};
constexpr Screen kPhones[] = {
    {"360x640", {360, 640}}, {"390x844", {390, 844}}, {"412x915", {412, 915}}};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(LevelText, EveryTextIsReadableOnPhoneScreens) {
  RegisterGameComponents();
  gl::FontAtlas atlas;
  std::string why;
  ASSERT_TRUE(atlas.Load(std::string(PIECES_CONTENT_DIR) + "/fonts/DejaVuSans.ttf", &why)) << why;
  const float capPerPixel = atlas.capHeight() / atlas.bakeSize();

  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  world.prefs().SetInt("HasSeenTutorial", 1);
  int texts = 0;
  for (int index = 0; index < source.SceneCount(); ++index) {
    SCOPED_TRACE(source.SceneFile(index));
    ASSERT_TRUE(world.LoadSceneNow(index));
    for (int i = 0; i < 10; ++i) world.Step(1.0 / 60.0);
    std::vector<GameObject*> all;
    world.scene().AllObjects(all);
    for (const Screen& screen : kPhones)
      for (const float ratio : {1.0f, 2.0f}) {
        world.screenSize = screen.size * ratio;
        for (GameObject* o : all) {
          const auto* text = o->GetComponent<Text>();
          const auto* rect = o->GetComponent<RectTransform>();
          if (!text || !rect || text->text.empty()) continue;
          ++texts;
          const std::string where = o->Path() + " \"" + text->text + "\" at " + screen.name + " x" +
                                    std::to_string(static_cast<int>(ratio));
          const float fontSize = text->fontSize * rect->CanvasScale();
          EXPECT_GE(fontSize * capPerPixel / ratio, kLeastCapHeight)
              << where << ": font size " << text->fontSize;
          const float width = rect->ScreenRect().Size().x;
          for (const std::string& word : Words(text->text))
            EXPECT_LE(gl::MeasureLine(atlas, word, fontSize), width + 0.5f)
                << where << ": \"" << word << "\" is wider than its rectangle";
          atlas.Prepare(text->text);
          std::vector<gl::GlyphQuad> glyphs;
          const Rect r = rect->ScreenRect();
          gl::LayoutText(atlas, text->text, fontSize, text->alignment, r, glyphs);
          float low = r.min.y, high = r.max.y;
          for (const gl::GlyphQuad& g : glyphs) {
            low = std::min(low, g.min.y);
            high = std::max(high, g.max.y);
          }
          EXPECT_LE(high - low, r.Size().y + 0.25f * fontSize)
              << where << ": its lines overflow its rectangle (" << r.Size().y << " high)";
        }
      }
  }
  EXPECT_GT(texts, 100);
}

}  // namespace
}  // namespace pieces
