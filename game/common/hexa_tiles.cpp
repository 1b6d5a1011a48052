#include "game/common/hexa_tiles.h"

#include "engine/core/reflect_types.h"
#include "engine/render/render.h"

namespace pieces {

void HexaTiles::Start() {
  if (!stackPosParent) return;
  // A board starts its stacks by the thousand in one frame, when their slots are long out
  // of the cache: the handles of all of a stack's slots are asked for at once, not one
  // after another.
  const std::vector<Transform*>& slots = stackPosParent->Children();
  for (const Transform* slot : slots) __builtin_prefetch(slot);
  stackPos.reserve(stackPos.size() + slots.size());
  for (Transform* slot : slots) stackPos.push_back(slot);
}

void HexaTiles::Reflect(TypeBuilder<HexaTiles>& t) {
  t.Field("tiles", &HexaTiles::tiles)
      .Field("stackPos", &HexaTiles::stackPos)
      .Field("stackPosParent", &HexaTiles::stackPosParent);
}

void Tiles::Reflect(TypeBuilder<Tiles>& t) {
  t.Field("tileName", &Tiles::tileName);
}

bool TryGetObjectColor(const GameObject& object, Color& color) {
  const MeshRenderer* renderer = object.GetComponentInChildren<MeshRenderer>();
  if (!renderer || !renderer->sharedMaterial) return false;
  color = renderer->sharedMaterial->color;
  return true;
}

bool ColorsMatch(const Color& a, const Color& b) {
  const Color d = a - b;
  const float sum = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
  return sum < 9.9999994e-11f;
}

bool PositionInStack(const Transform& stack, const Transform& below, glm::vec3& position) {
  // From the local poses up to the stack: a stack shrunk to nothing has no inverse to map a
  // world point back with.
  glm::vec3 p(0.0f);
  const Transform* t = &below;
  for (; t && t != &stack; t = t->Parent())
    p = t->LocalPosition() + t->LocalRotation() * (t->LocalScale() * p);
  if (!t) return false;
  position = p;
  return true;
}

glm::vec3 FullSizePosition(const Transform& stack, const Transform& below) {
  glm::vec3 p;
  if (stack.LocalScale() == glm::vec3(1.0f) || !PositionInStack(stack, below, p))
    return below.Position();
  p = stack.LocalPosition() + stack.LocalRotation() * p;
  const Transform* parent = stack.Parent();
  return parent ? parent->TransformPoint(p) : p;
}

void RegisterCommonComponents() {
  ComponentRegistry::Register<HexaTiles>("HexaTiles");
  ComponentRegistry::Register<Tiles>("Tiles");
}

}  // namespace pieces
