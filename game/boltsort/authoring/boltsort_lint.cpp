// The level checks of `pieces lint` on a scene holding an InputManagerBolt: the level data
// the game relies on, and a finding when the search finds no winning play.
#include "game/boltsort/authoring/boltsort_lint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/boltsort/authoring/bolt_model.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/shell/bolt_sort_game_manager.h"

namespace pieces {

using namespace boltsort;

namespace {

// The prefix shared by the findings on one component. It ends in a colon and a space, so a caller
// appends its message directly: object "Bolts/A", component BoltInfo: followed by the text.
std::string At(const GameObject& object, std::string_view component) {
  return "object " + Quote(object.Path()) + ", component " + std::string(component) + ": ";
}

// ---------------------------------------------------------------- the data checks

void CheckBolts(const InputManagerBolt& game, const std::vector<const BoltInfo*>& queue,
                LintReport& report) {
  const std::string at = At(game.gameObject(), "InputManagerBolt");
  const Transform* parent = game.boltParent.Get();
  if (!parent) {
    report.Add(at + "boltParent is not set: there is no bolt queue");
    return;
  }
  // Goes over the parent's children rather than the queue, because Queue has already dropped those
  // without a BoltInfo and they would go unnoticed.
  for (const Transform* child : parent->Children())
    if (!child->gameObject().GetComponent<BoltInfo>())
      report.Add(at + "the child " + Quote(child->gameObject().Path()) +
                 " of boltParent has no BoltInfo and is left out of the queue");
  // Returning here also protects the queue.front() calls below, which need at least one bolt.
  if (queue.empty()) {
    report.Add(at + "boltParent " + Quote(parent->gameObject().Path()) +
               " has no active bolt: the level has nothing to play");
    return;
  }
  // This is the world position, so offsets of the parents count too. The tolerance lets rounding
  // through: 0.00005 passes, 0.01 is reported.
  const float frontX = queue.front()->transform().Position().x;
  if (std::abs(frontX) > 1e-4f)
    report.Add(At(queue.front()->gameObject(), "BoltInfo") + "the front bolt stands at world X " +
               Number(frontX) + "; the queue moves each new front bolt to X 0");

  for (const BoltInfo* bolt : queue) {
    const std::string b = At(bolt->gameObject(), "BoltInfo");
    // The palette index doubles as the index into current_Mat, so colour 2 needs at least three
    // materials. The size is cast to int to keep the comparison with the index signed.
    const int colour = ColourOf(bolt->boltColor);
    if (colour == kNoColour) {
      report.Add(b + "boltColor is outside the palette");
    } else if (static_cast<int>(bolt->current_Mat.size()) <= colour) {
      report.Add(b + "current_Mat has " + std::to_string(bolt->current_Mat.size()) +
                 " materials; colour " + ColourName(colour) + " needs " +
                 std::to_string(colour + 1));
    }
    if (bolt->childRenderers.empty())
      report.Add(b + "childRenderers is empty: the bolt never shows its colour");
    if (bolt->nutPos.size() != kBoltCapacity)
      report.Add(b + "nutPos lists " + std::to_string(bolt->nutPos.size()) +
                 " places; a bolt takes three nuts");
    // Runs over the list's real length, not kBoltCapacity, so a list of the wrong length still has
    // each of its entries checked without reading past its end.
    for (std::size_t k = 0; k < bolt->nutPos.size(); ++k) {
      const Transform* place = bolt->nutPos[k].Get();
      // The null case must come first, since the next branch dereferences place. A place may be
      // the bolt's own transform or one beneath it.
      if (!place) {
        report.Add(b + "nutPos[" + std::to_string(k) + "] is not set");
      } else if (place != &bolt->transform() && !place->IsChildOf(bolt->transform())) {
        report.Add(b + "nutPos[" + std::to_string(k) + "] " + Quote(place->gameObject().Path()) +
                   " is not part of the bolt, so its nuts do not vanish with it");
      }
    }
    // The search starts with no nut on the current bolt and none in the boxes, so the scene has to
    // start that way as well for its result to apply.
    if (!bolt->currentComingNut.empty() || !bolt->tempList.empty())
      report.Add(b + "currentComingNut and tempList must be empty in the scene");
  }
}

void CheckNuts(const Scene& scene, const std::vector<const BoltInfo*>& queue, LintReport& report) {
  // Both tallies are indexed by palette colour and start at zero, so a colour that appears on one
  // side only still gets compared at the end.
  std::array<int, kPaletteNames.size()> nutCount{};
  std::array<int, kPaletteNames.size()> boltCount{};
  for (const NutInfo* nut : LooseNuts(scene)) {
    const GameObject& object = nut->gameObject();
    const std::string at = At(object, "NutInfo");
    if (object.tag != "Selectable")
      report.Add(at + "the nut is tagged " + Quote(object.tag) +
                 ", not \"Selectable\": a tap never picks it");
    // Looks on the nut's own object; a collider on a child does not satisfy this.
    const Collider* collider = object.GetComponent<Collider>();
    if (!collider)
      report.Add(at + "the nut has no collider on its own object: a tap never picks it");
    if (nut->boxWidth <= 0.0f || nut->boxHeight <= 0.0f)
      report.Add(at + "boxWidth and boxHeight must be positive for the cover probe");
    if (!object.GetComponentInChildren<MeshRenderer>(true))
      report.Add(at + "the nut has no MeshRenderer to show its colour");
    const int colour = ColourOf(nut->nutColor);
    if (colour == kNoColour) {
      report.Add(at + "nutColor is outside the palette");
      // kNoColour is -1, which would index far outside nutCount once cast to size_t, so the nut
      // must be left out of the tally.
      continue;
    }
    if (static_cast<int>(nut->current_Mat.size()) <= colour)
      report.Add(at + "current_Mat has " + std::to_string(nut->current_Mat.size()) +
                 " materials; colour " + ColourName(colour) + " needs " +
                 std::to_string(colour + 1));
    // A nut short of materials is still counted, so that fault does not bring a second finding
    // about the colour's balance.
    ++nutCount[static_cast<std::size_t>(colour)];
  }
  for (const BoltInfo* bolt : queue)
    if (const int colour = ColourOf(bolt->boltColor); colour != kNoColour)
      ++boltCount[static_cast<std::size_t>(colour)];
  // Also true when there are no loose nuts at all, as the tallies are then still zero.
  if (std::all_of(nutCount.begin(), nutCount.end(), [](int n) { return n == 0; }))
    report.Add("the level has no loose nut of a palette colour to play");
  for (std::size_t c = 0; c < kPaletteNames.size(); ++c) {
    // Two bolts of a colour want six nuts, so five or seven are both reported. A colour with nuts
    // but no bolt wants zero and is reported too; one with neither passes.
    const int wanted = 3 * boltCount[c];
    if (nutCount[c] == wanted) continue;
    const std::string name = ColourName(static_cast<int>(c));
    report.Add("the level has " + std::to_string(nutCount[c]) + " " + name + " nut" +
               (nutCount[c] == 1 ? "" : "s") + " for " + std::to_string(boltCount[c]) + " " + name +
               " bolt" + (boltCount[c] == 1 ? "" : "s") + "; three nuts a bolt make " +
               std::to_string(wanted));
  }
}

void CheckPanels(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  const BoltSortGameManager* manager = nullptr;
  // The assignment inside the condition is intended: the loop stops at the first manager, and the
  // pointer is null afterwards if none was found.
  for (const GameObject* object : all)
    if ((manager = object->GetComponent<BoltSortGameManager>())) break;
  if (!manager) {
    report.Add("no BoltSortGameManager: neither the win nor the loss is shown");
    return;
  }
  const std::string at = At(manager->gameObject(), "BoltSortGameManager");
  // Pairing each field name with its panel lets one loop body check both and name the right field
  // in the finding.
  for (const auto& [field, panel] : {std::pair{"winPanel", manager->winPanel.Get()},
                                     std::pair{"loosePanel", manager->loosePanel.Get()}}) {
    if (!panel)
      report.Add(at + std::string(field) + " is not set");
    else if (!panel->GetComponent<CanvasGroup>())
      report.Add(at + std::string(field) + " " + Quote(panel->Path()) +
                 " has no CanvasGroup to fade in");
  }
  // One object has to meet all three conditions; a tag on one object and a Camera on another do
  // not add up.
  bool camera = false;
  for (const GameObject* object : all)
    if (object->tag == "MainCamera" && object->activeInHierarchy() &&
        object->GetComponent<Camera>())
      camera = true;
  if (!camera)
    report.Add(
        "no active camera tagged \"MainCamera\": the game casts its pick ray from the main "
        "camera");
}

}  // namespace

// Findings accumulate in the report instead of stopping at the first, and the search comes last
// because it is the costly step and needs a queue and nuts to work on.
void CheckBoltSortLevel(const Scene& scene, LintReport& report) {
  const InputManagerBolt* game = GameOf(scene);
  // A scene without an InputManagerBolt is not a bolt sort level, so it passes without a finding.
  if (!game) return;
  const std::string at = At(game->gameObject(), "InputManagerBolt");
  if (game->boxPos.size() != kBoxCount)
    report.Add(at + "boxPos lists " + std::to_string(game->boxPos.size()) +
               " places; the game uses six boxes");
  for (std::size_t i = 0; i < game->boxPos.size(); ++i)
    if (!game->boxPos[i]) report.Add(at + "boxPos[" + std::to_string(i) + "] is not set");
  if (!game->nuts.empty() || !game->comingBolts.empty() || game->isGameOver)
    report.Add(at + "nuts and comingBolts must be empty and isGameOver clear in the scene");
  // Built once and handed to both checks, so bolts and nut counts are judged against the same
  // queue.
  const std::vector<const BoltInfo*> queue = Queue(*game);
  CheckBolts(*game, queue, report);
  CheckNuts(scene, queue, report);
  CheckPanels(scene, report);

  // Without a queue or nuts there is nothing to search, and the findings above say so.
  if (queue.empty() || LooseNuts(scene).empty()) return;
  // Runs even when the data checks have reported something. A result without a win can also mean
  // that the model could not be built or that the search gave up at its state limit; solution.why
  // tells which.
  const BoltSortSolution solution = SolveBoltSortLevel(scene);
  if (!solution.won) report.Add(at + solution.why);
}

}  // namespace pieces
