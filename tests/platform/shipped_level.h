// A shipped level as a player meets it, for the tests that look at its pictures: the content
// folder's store, the screen's size, the tutorial already seen (its card would cover the
// board) and the level's opening played out.
#pragma once

#include <string>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"

namespace pieces::test {

struct ShippedLevel {
  World world;
  ContentStore store{world, PIECES_CONTENT_DIR};
  ContentSceneSource source{store};

  // Loads the level of the build named name at width x height and plays its opening
  // (5 s); false when the build has no such level or it does not load.
  bool Open(const std::string& name, int width, int height) {
    world.SetSceneSource(&source);
    world.screenSize = {static_cast<float>(width), static_cast<float>(height)};
    world.prefs().SetInt("HasSeenTutorial", 1);
    int index = -1;
    for (int i = 0; i < source.SceneCount(); ++i)
      if (source.SceneName(i) == name) index = i;
    if (index < 0 || !world.LoadSceneNow(index)) return false;
    for (int i = 0; i < 300; ++i) world.Step(1.0 / 60.0);
    return true;
  }
};

}  // namespace pieces::test
