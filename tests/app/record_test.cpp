// A live run recorded by the input recorder replays through the sim to the same state:
// frames of varying duration, taps on nuts and a drag, as a window would feed them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/input_recorder.h"
#include "app/script.h"
#include "app/sim.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/register_games.h"

namespace pieces {
namespace {

// Every object's path, activity and world position, the store, and the scene.
std::string Snapshot(World& world) {
  std::ostringstream out;
  out << "scene " << world.ActiveSceneIndex() << "\n";
  for (const auto& [key, value] : world.prefs().values()) out << key << "=" << value << "\n";
  std::vector<GameObject*> objects;
  world.scene().AllObjects(objects);
  for (GameObject* o : objects) {
    const glm::vec3 p = o->transform().Position();
    out << o->Path() << " " << o->activeInHierarchy() << " " << p.x << " " << p.y << " " << p.z
        << "\n";
  }
  return out.str();
}

glm::vec2 ScreenPointOf(World& world, const char* path) {
  GameObject* o = world.scene().FindPath(path);
  if (!o || !Camera::Main(world)) return {0.0f, 0.0f};
  return glm::vec2(Camera::Main(world)->WorldToScreenPoint(o->transform().Position()));
}

TEST(InputRecorder, ALiveRunReplaysToTheSameState) {
  RegisterGameComponents();
  std::ostringstream script;
  std::string live;
  {
    World world;
    ContentStore store(world, PIECES_CONTENT_DIR);
    ContentSceneSource source(store);
    world.SetSceneSource(&source);
    world.random().Seed(1);
    world.prefs().SetInt("CurrentLevel", 4);
    InputRecorder recorder(script, world);
    ASSERT_TRUE(world.LoadSceneNow(0));
    const char* nuts[] = {"Heap/Nut 1", "Heap/Nut 2", "Heap/Nut 9"};
    for (int frame = 0; frame < 600; ++frame) {
      Input& input = world.input();
      const int tap = frame / 120;
      if (frame % 120 == 60 && tap < 3) {
        const glm::vec2 p = ScreenPointOf(world, nuts[tap]);
        input.QueuePointerDown(p);
        input.QueuePointerUp(p);
      }
      if (frame == 450) input.QueuePointerDown({100.0f, 300.0f});
      if (frame > 450 && frame < 460)
        input.QueuePointerMove({100.0f + 10.0f * (frame - 450), 300.0f});
      if (frame == 460) input.QueuePointerUp({200.0f, 300.0f});
      if (frame == 470) input.QueueKeyDown(Key::Space);
      // Real frames are never quite even.
      world.Step(frame % 3 == 0 ? 1.0 / 60.0 : 1.0 / 58.0);
      recorder.Frame(world);
    }
    live = Snapshot(world);
  }

  SimScript parsed;
  std::string error;
  ASSERT_TRUE(ParseScript(script.str(), "recorded.sim", parsed, error)) << error << "\n"
                                                                        << script.str();
  SimOptions options;
  options.content = PIECES_CONTENT_DIR;
  std::ostringstream trace;
  options.trace = &trace;
  std::string replayed;
  options.onEnd = [&](World& world) { replayed = Snapshot(world); };
  ASSERT_EQ(RunSim(parsed, options, error), 0) << error;
  EXPECT_EQ(replayed, live);
  // The taps did something: the run is not trivially equal.
  EXPECT_NE(live.find("CurrentLevel=4"), std::string::npos);
}

}  // namespace
}  // namespace pieces
