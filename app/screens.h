// The layout check of `pieces lint --screens`: every level of the build, opened at each of
// the screen sizes players have (phones, a tablet, a desktop window), played through its
// opening and then looked at. Nothing the player picks, no place a piece goes to and no
// piece may be cut by the screen's edge; no UI beside play (not a panel shown over it) may
// cover one; on the phone sizes every text is at least 12 pixels high.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace pieces {

class World;

struct ScreenSize {
  int width;
  int height;
  bool phone;
};

// 360x640, 390x844, 412x915 (phones), 768x1024 (a tablet), 1280x800 (a desktop window).
const std::vector<ScreenSize>& CheckedScreens();

// The smallest text height on a phone, in pixels at a device pixel ratio of 1.
inline constexpr float kSmallestText = 12.0f;
// The smallest a piece the player taps may be across on a phone, in pixels at a device pixel
// ratio of 1: smaller, a fingertip covers it and its neighbours.
inline constexpr float kSmallestTarget = 20.0f;

struct LayoutOptions {
  double opening = 5.0;  // seconds of play before the look: the level's opening is over
  bool text = true;      // check the text heights too
};

// The problems of the level open in the world, one line each, naming the object.
void CheckLayout(const World& world, const ScreenSize& screen, const LayoutOptions& options,
                 std::vector<std::string>& findings);

// Opens every level of the content's build list at every checked size; prints each problem
// as "content/scenes/FILE at WxH: ..." to out and a summary to err. 0 when there is none,
// 1 when there are, 2 when the content cannot be read.
int RunScreenLint(const std::filesystem::path& content, std::ostream& out, std::ostream& err,
                  const LayoutOptions& options);

}  // namespace pieces
