// Feeds arbitrary bytes to the scene loader as a scene file of the game's content folder
// (so templates, materials and sounds are real). Whatever the bytes, loading must not
// crash, and a scene that fails must leave no object behind.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static pieces::World world;
  static pieces::ContentStore store(world, PIECES_CONTENT_DIR);
  pieces::Scene scene(world, "fuzz", 0);
  std::vector<std::string> problems;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool ok = store.BuildSceneText("content/scenes/fuzz.json", text, scene, problems);
  if (ok != problems.empty()) std::abort();
  if (!ok && scene.ObjectCount() != 0) std::abort();
  return 0;
}
