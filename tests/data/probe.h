// A component for tests only: one field of every kind the registry can read, operations
// that reach every kind of trace line, and input it reports in the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/reflect_types.h"
#include "engine/render/render.h"

namespace pieces::test {

enum class Mood { Calm, Busy, Angry };

struct Row {
  std::string label;
  int weight = 0;
  Ref<GameObject> thing;
  static void Reflect(TypeBuilder<Row>& t);
};

class Probe final : public Component {
 public:
  int count = 0;
  std::int64_t big = 0;
  float speed = 0.0f;
  double exact = 0.0;
  bool flag = false;
  std::string label;
  glm::vec2 v2{0.0f};
  glm::vec3 v3{0.0f};
  glm::vec4 v4{0.0f};
  Mood mood = Mood::Calm;
  std::vector<int> numbers;
  std::vector<Row> rows;
  Ref<GameObject> target;
  Ref<Transform> anchor;
  Ref<MeshRenderer> renderer;
  Ref<GameObject> prefab;
  Ref<GameObject> prefabPart;
  Material* material = nullptr;
  const Mesh* mesh = nullptr;
  AudioClip* clip = nullptr;
  const Font* font = nullptr;

  void Awake() override;
  void Update() override;
  // A random number, a sound, an effect, a preference and an SDK call.
  void Ping();
  // A copy of prefab as a new root.
  void Spawn();
  static void Reflect(TypeBuilder<Probe>& t);
};

// Registers Probe (once).
void RegisterProbe();

}  // namespace pieces::test

namespace pieces {
template <>
struct EnumNames<test::Mood> {
  static constexpr std::array<std::string_view, 3> names = {"Calm", "Busy", "Angry"};
};
}  // namespace pieces
