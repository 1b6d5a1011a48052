/*
 * Dresses bolts and nuts in their colours and decides which loose nuts can be picked. Both kinds
 * pass their colour through MapColor, which yields a palette index for the material and a name for
 * the matching done by InputManagerBolt. Nuts do this in Awake and bolts in Start. From then on
 * only the nuts work each frame, probing for cover until they are placed.
 */
#include "game/boltsort/nuts_and_bolts.h"

#include <glm/glm.hpp>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"

namespace pieces {

namespace {
// The colour's number and recorded name; false for a value outside the palette.
template <class E>
bool MapColor(E color, int& index, std::string& name) {
  const int i = static_cast<int>(color);
  // An enum can hold a number that none of its names has, so both ends are tested; on failure
  // index and name stay untouched and the callers skip the colouring.
  if (i < 0 || i >= static_cast<int>(kPaletteNames.size())) {
    Log::Error("Invalid nut color!");
    return false;
  }
  index = i;
  name = std::string(kPaletteNames[static_cast<std::size_t>(i)]);
  return true;
}

Material* PaletteMaterial(const std::vector<Material*>& palette, int index,
                          const GameObject& owner) {
  // Only the upper end is tested, because MapColor has already refused negative numbers. The
  // palette list comes from the component and may be shorter than the nine names.
  if (index < static_cast<int>(palette.size())) return palette[static_cast<std::size_t>(index)];
  Log::Error("\"" + owner.Path() + "\" has no material for colour " + std::to_string(index) +
             " in current_Mat (" + std::to_string(palette.size()) + " entries)");
  return nullptr;
}
}  // namespace

// ---------------------------------------------------------------- BoltInfo

void BoltInfo::Start() {
  StartSelectColor();
}

void BoltInfo::StartSelectColor() {
  int index = 0;
  std::string name;
  if (MapColor(boltColor, index, name)) SetBoltColor(index, name);
}

void BoltInfo::SetBoltColor(int index, const std::string& name) {
  if (Material* material = PaletteMaterial(current_Mat, index, gameObject()))
    for (const Ref<MeshRenderer>& renderer : childRenderers)
      if (MeshRenderer* r = renderer.Get()) r->sharedMaterial = material;
  // Recorded even when the material is missing, so a bolt with an incomplete palette can still be
  // matched.
  boltName = name;
}

void BoltInfo::Reflect(TypeBuilder<BoltInfo>& t) {
  t.Field("current_Mat", &BoltInfo::current_Mat)
      .Field("childRenderers", &BoltInfo::childRenderers)
      .Field("boltColor", &BoltInfo::boltColor)
      .Field("nutPos", &BoltInfo::nutPos)
      .Field("currentComingNut", &BoltInfo::currentComingNut)
      .Field("tempList", &BoltInfo::tempList)
      .Field("boltName", &BoltInfo::boltName);
}

// ---------------------------------------------------------------- NutInfo

void NutInfo::Awake() {
  myRenderer = gameObject().GetComponentInChildren<MeshRenderer>();
  int index = 0;
  std::string name;
  if (MapColor(nutColor, index, name)) SetNutColor(index, name);
}

void NutInfo::SetNutColor(int index, const std::string& name) {
  if (MeshRenderer* r = myRenderer.Get())
    if (Material* material = PaletteMaterial(current_Mat, index, gameObject()))
      r->sharedMaterial = material;
  nutName = name;
}

// Without a collider the error is logged once and Update returns early each frame.
void NutInfo::Start() {
  selfCollider = gameObject().GetComponent<Collider>();
  if (!selfCollider)
    Log::Error("No collider component found on the object \"" + gameObject().Path() + "\"");
}

void NutInfo::Update() {
  // Leaves the collider as it was at the pick, or as SendToBox set it.
  if (isPlaced) return;
  Collider* own = selfCollider.Get();
  if (!own) return;
  // A box swept straight up from the nut: anything it meets covers the nut.
  const glm::vec3 halfExtents(boxWidth / 2.0f, boxHeight / 2.0f, boxWidth / 2.0f);
  const auto hit =
      world().physics().BoxCast(transform().Position(), halfExtents, glm::vec3(0.0f, 1.0f, 0.0f),
                                glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Meeting nothing, or the nut's own collider, counts as uncovered. The probe runs while the
  // collider is off too, since this is what switches it on again when the cover is gone.
  own->SetEnabled(!(hit && hit->collider != own));
}

void NutInfo::Reflect(TypeBuilder<NutInfo>& t) {
  t.Field("current_Mat", &NutInfo::current_Mat)
      .Field("myRenderer", &NutInfo::myRenderer)
      .Field("nutName", &NutInfo::nutName)
      .Field("nutColor", &NutInfo::nutColor)
      .Field("selfCollider", &NutInfo::selfCollider)
      .Field("rayLength", &NutInfo::rayLength)
      .Field("boxWidth", &NutInfo::boxWidth)
      .Field("boxHeight", &NutInfo::boxHeight)
      .Field("sphereRadius", &NutInfo::sphereRadius)
      .Field("isPlaced", &NutInfo::isPlaced);
}

}  // namespace pieces
