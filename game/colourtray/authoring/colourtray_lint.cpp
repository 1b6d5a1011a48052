#include "game/colourtray/authoring/colourtray_lint.h"

#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "game/colourtray/select_objects.h"

namespace pieces {

namespace {

// The tray takes this many objects, the n-th into ObjPos[n - 1].
constexpr std::size_t kTraySlots = 7;

}  // namespace

void CheckColourTrayLevel(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  for (const GameObject* object : objects)
    if (const SelectObjects* tray = object->GetComponent<SelectObjects>())
      if (tray->ObjPos.size() < kTraySlots)
        report.Add("object " + Quote(object->Path()) + ", component SelectObjects: ObjPos lists " +
                   std::to_string(tray->ObjPos.size()) + " tray slots; the tray takes " +
                   std::to_string(kTraySlots) + " objects");
}

}  // namespace pieces
