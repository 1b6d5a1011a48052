// The module list: each module's runtime and authoring parts are found under the name of
// its folder, once each, in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/authoring_module.h"
#include "game/register_games.h"

namespace pieces {
namespace {

TEST(GameModules, RuntimeAndAuthoringPartsPairUpByFolderName) {
  const auto runtime = GameModules();
  const auto authoring = AuthoringModules();
  ASSERT_EQ(runtime.size(), authoring.size());
  const std::filesystem::path game = std::filesystem::path(PIECES_CONTENT_DIR) / ".." / "game";
  std::set<std::string> names;
  for (std::size_t i = 0; i < runtime.size(); ++i) {
    const std::string name(runtime[i]->name);
    SCOPED_TRACE(name);
    EXPECT_EQ(authoring[i]->name, runtime[i]->name);
    EXPECT_TRUE(names.insert(name).second) << "listed twice";
    EXPECT_TRUE(std::filesystem::is_directory(game / name)) << "no folder game/" << name;
    EXPECT_NE(runtime[i]->registerComponents, nullptr);
  }
}

}  // namespace
}  // namespace pieces
