// A scene source for tests: each scene is built by a function.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"

namespace pieces::test {

class FunctionSceneSource final : public SceneSource {
 public:
  std::vector<std::function<bool(Scene&)>> builders;
  int SceneCount() const override { return static_cast<int>(builders.size()); }
  std::string SceneName(int index) const override { return "scene" + std::to_string(index); }
  bool Build(int index, Scene& scene) override { return builders[static_cast<std::size_t>(index)](scene); }
};

}  // namespace pieces::test
