// The pieces of the bolt sort game. Bolts and nuts carry a colour of one nine-colour
// palette; each dresses itself in the material of its colour and records the colour's
// name, which is what a nut is matched to a bolt by. A loose nut switches its collider off
// while something lies above it, so only uncovered nuts can be picked.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect_types.h"

namespace pieces {

class Collider;
class Material;
class MeshRenderer;

class BoltInfo final : public Component {
 public:
  enum class BoltColor { blue, green, grey, orange, pink, purple, red, sky, yellow };

  std::vector<Material*> current_Mat;  // the palette, indexed by colour number
  std::vector<Ref<MeshRenderer>> childRenderers;
  BoltColor boltColor = BoltColor::blue;
  std::vector<Ref<Transform>> nutPos;            // place k takes the bolt's (k+1)-th nut
  std::vector<Ref<Transform>> currentComingNut;  // nuts assigned, in order
  std::vector<Ref<Transform>> tempList;          // nuts counted as arrived
  std::string boltName;

  void Start() override;
  void StartSelectColor();
  static void Reflect(TypeBuilder<BoltInfo>& t);

 private:
  void SetBoltColor(int index, const std::string& name);
};

class NutInfo final : public Component {
 public:
  enum class NutColor { blue, green, grey, orange, pink, purple, red, sky, yellow };

  std::vector<Material*> current_Mat;
  Ref<MeshRenderer> myRenderer;
  std::string nutName;
  NutColor nutColor = NutColor::blue;
  Ref<Collider> selfCollider;
  float rayLength = 5.0f;     // not read
  float boxWidth = 1.0f;      // width and depth of the cover probe
  float boxHeight = 1.0f;     // height of the cover probe
  float sphereRadius = 0.5f;  // not read
  bool isPlaced = false;      // picked: the cover probe stops for good

  void Awake() override;
  void Start() override;
  void Update() override;
  static void Reflect(TypeBuilder<NutInfo>& t);

 private:
  void SetNutColor(int index, const std::string& name);
};

// The palette: a colour's number selects its material, its name is what pieces record.
inline constexpr std::array<std::string_view, 9> kPaletteNames = {
    "blue", "green", "grey", "orange", "pink", "purple", "red", "sky", "yellow"};

template <>
struct EnumNames<BoltInfo::BoltColor> {
  static constexpr std::array<std::string_view, 9> names = kPaletteNames;
};
template <>
struct EnumNames<NutInfo::NutColor> {
  static constexpr std::array<std::string_view, 9> names = kPaletteNames;
};

}  // namespace pieces
