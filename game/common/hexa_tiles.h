// Shared pieces of the hex games and the tile stack game: a stack of pieces with its slots,
// the kind of a tile, and how two colours are compared.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/assets.h"

namespace pieces {

template <class C>
class TypeBuilder;

// One stack of hex pieces. The piece at index k of tiles sits at slot k of stackPos; the
// last piece is the top one. The slots are the children of stackPosParent.
class HexaTiles final : public Component {
 public:
  std::vector<Ref<GameObject>> tiles;
  std::vector<Ref<Transform>> stackPos;
  Ref<Transform> stackPosParent;

  void Start() override;
  static void Reflect(TypeBuilder<HexaTiles>& t);
};

// The kind of a piece or tile; two are of one kind when the names are equal.
class Tiles final : public Component {
 public:
  std::string tileName;
  static void Reflect(TypeBuilder<Tiles>& t);
};

// The colour of an object: that of the material of the first mesh renderer on the object
// or, failing that, on its descendants (depth first, in child order). False when there is
// no such renderer or it has no material.
bool TryGetObjectColor(const GameObject& object, Color& color);

// Colours match when the sum of the squared differences of their channels is below the
// square of 0.00001 (in single precision).
bool ColorsMatch(const Color& a, const Color& b);

void RegisterCommonComponents();

}  // namespace pieces
