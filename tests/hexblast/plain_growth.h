// The group growth step done literally: each pass queries around every member again, old
// ones included, and appends the newcomers of the pass, until a pass finds none. The
// reference that the shared, breadth-first growth must match entry for entry.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/hexa_tile.h"

namespace pieces::test {

inline void PlainGrowth(HexaTile& cell) {
  auto listed = [](const std::vector<Ref<GameObject>>& list, const GameObject* o) {
    return std::any_of(list.begin(), list.end(),
                       [o](const Ref<GameObject>& r) { return r.Get() == o; });
  };
  std::vector<Ref<GameObject>> newcomers;
  const std::vector<Ref<GameObject>> members = cell.neighboringObj;
  for (const Ref<GameObject>& member : members) {
    GameObject* m = member.Get();
    if (!m || !m->GetComponent<HexaTile>()) continue;
    const std::vector<Collider*> found = cell.world().physics().OverlapSphere(
        m->transform().Position(), cell.sphereRadius, static_cast<std::uint32_t>(cell.layerMask));
    for (Collider* c : found) {
      GameObject& o = c->gameObject();
      const HexaTile* other = o.GetComponent<HexaTile>();
      if (!other || other == &cell || !ColorsMatch(other->currentColor, cell.currentColor))
        continue;
      if (listed(cell.neighboringObj, &o) || listed(newcomers, &o)) continue;
      newcomers.emplace_back(&o);
    }
  }
  cell.neighboringObj.insert(cell.neighboringObj.end(), newcomers.begin(), newcomers.end());
  if (!newcomers.empty()) PlainGrowth(cell);
}

}  // namespace pieces::test
