// Starts, draws the busy scene's first frame headless, and exits: what the start-up
// benchmark times from the outside (process start, EGL, shaders, font, first frame).
#include "busy_scene.h"
#include "platform/headless/headless.h"

int main() {
  pieces::headless::HeadlessRenderer renderer;
  if (!renderer.Init()) return 1;
  pieces::World world;
  pieces::test::SceneKit kit(world);
  pieces::bench::BuildBusyScene(world, kit);
  return renderer.Render(world, 390, 844) ? 0 : 1;
}
