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

// The position of below, a transform under stack, in the stack's own frame: the same however
// the stack is scaled, even to nothing. False when below is not under stack.
bool PositionInStack(const Transform& stack, const Transform& below, glm::vec3& position);

// Where below, a transform under stack (one of its slots), stands when the stack is at full
// size, local scale 1, however the stack is scaled now. Stacks grow in and are punched by
// touches, scaling about their own position, so a slot stands where it belongs only once
// that is over; a piece sent to a slot is aimed there. A transform not under stack keeps
// its world position.
glm::vec3 FullSizePosition(const Transform& stack, const Transform& below);

void RegisterCommonComponents();

}  // namespace pieces
