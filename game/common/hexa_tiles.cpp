#include "game/common/hexa_tiles.h"

#include "engine/core/reflect_types.h"
#include "engine/render/render.h"

namespace pieces {

void HexaTiles::Start() {
  if (!stackPosParent) return;
  for (Transform* slot : stackPosParent->Children()) stackPos.push_back(slot);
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

void RegisterCommonComponents() {
  ComponentRegistry::Register<HexaTiles>("HexaTiles");
  ComponentRegistry::Register<Tiles>("Tiles");
}

}  // namespace pieces
