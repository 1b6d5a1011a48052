/*
 * Checks the set-up of a hex stack level and adds one line of text per problem to findings,
 * leaving the scene as it is. A single pass over the scene's objects looks for the generator, the
 * matcher and the manager, and checks the generator's stack templates as it meets them. What
 * depends on more than one object waits until the pass is over: the size of the collection, which
 * is measured against the templates, and the report of missing components.
 */
#include "game/hexstack/authoring/hexstack_lint.h"

#include "engine/core/scene.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"

namespace pieces {

namespace {

// The colour an instance of a template will have: templates are kept inactive, so their
// renderers are looked up whether active or not.
bool TemplateColor(const GameObject& object, Color& color) {
  const MeshRenderer* renderer = object.GetComponentInChildren<MeshRenderer>(true);
  // On false, color keeps whatever it held, so callers read it only after a true result.
  if (!renderer || !renderer->sharedMaterial) return false;
  color = renderer->sharedMaterial->color;
  return true;
}

// For an object whose path is Board and the field GridGenerator.cubePrefab this gives "Board":
// GridGenerator.cubePrefab, to which callers append an index or the problem itself.
std::string Where(const GameObject& object, const char* field) {
  return "\"" + object.Path() + "\": " + field;
}

// Returns early only where the later checks have nothing to work on: without HexaTiles there are
// no slots or pieces, and without a stack colour nothing to compare pieces with. A missing
// collider or missing slots are reported and the checks go on, so one template can give several
// findings.
void LintStackTemplate(const GameObject& owner, std::size_t index, const GameObject& stack,
                       std::vector<std::string>& findings) {
  const std::string where = Where(owner, "GridGenerator.tilePrefabs") + "[" +
                            std::to_string(index) + "] (\"" + stack.name + "\")";
  const HexaTiles* hexa = stack.GetComponent<HexaTiles>();
  if (!hexa) {
    findings.push_back(where + " has no HexaTiles component, so it cannot take part in a line");
    return;
  }
  if (!stack.GetComponent<Collider>())
    findings.push_back(where + " has no collider on its root, so it cannot be touched");
  const Transform* slots = hexa->stackPosParent.Get();
  // Either source of slots is enough; the finding comes only when the list is empty and the parent
  // is unset or has no children.
  if (hexa->stackPos.empty() && (!slots || slots->ChildCount() == 0))
    findings.push_back(where + " has no slots (HexaTiles.stackPosParent has no children)");
  Color stackColor;
  if (!TemplateColor(stack, stackColor)) {
    findings.push_back(where + " has no coloured renderer, so it has no colour to match by");
    return;
  }
  for (std::size_t i = 0; i < hexa->tiles.size(); ++i) {
    const GameObject* piece = hexa->tiles[i].Get();
    // A piece that is set but has no coloured renderer gives no finding, since there is no colour
    // to compare.
    Color pieceColor;
    if (!piece)
      findings.push_back(where + ": HexaTiles.tiles[" + std::to_string(i) + "] is not set");
    else if (TemplateColor(*piece, pieceColor) && !ColorsMatch(pieceColor, stackColor))
      findings.push_back(where + ": the piece \"" + piece->name +
                         "\" is not of the stack's colour");
  }
}

// The slots of a stack template: those listed in the editor and the children of
// stackPosParent, which the stack adds to them before its first frame.
std::size_t SlotCount(const HexaTiles& stack) {
  const Transform* parent = stack.stackPosParent.Get();
  // With 2 slots listed and 12 children under the parent the count is 14; without a parent it is
  // the 2 listed.
  return stack.stackPos.size() + (parent ? static_cast<std::size_t>(parent->ChildCount()) : 0);
}

// The collection takes the pieces of one full stack, the k-th to collection slot k. A full
// stack has more than 10 pieces, and as many as a stack of the level has slots for: lines
// pour their pieces onto their last stack, whose slots are made for all it can come to hold.
void LintCollection(const GameObject& manager, const GameObject* generator,
                    std::vector<std::string>& findings) {
  // The component is dereferenced unchecked, here and for the generator below: callers must pass
  // objects that hold them. A null generator is allowed and leaves the minimum as the requirement.
  const GameManagerHexStack& level = *manager.GetComponent<GameManagerHexStack>();
  // Starts at the smallest full stack and rises to the largest slot count among the templates,
  // with why following the template that set it. If the start is 11, templates with 12, 15 and 15
  // slots raise it to 12, then 15; the last only equals it and is skipped, so the text names the
  // first template with 15.
  std::size_t needed = kFullStackPieces + 1;
  std::string why = "a full stack has at least " + std::to_string(needed) + " pieces";
  if (generator) {
    const GridGenerator& grid = *generator->GetComponent<GridGenerator>();
    for (std::size_t i = 0; i < grid.tilePrefabs.size(); ++i) {
      const GameObject* stack = grid.tilePrefabs[i].Get();
      const HexaTiles* hexa = stack ? stack->GetComponent<HexaTiles>() : nullptr;
      if (!hexa || SlotCount(*hexa) <= needed) continue;
      needed = SlotCount(*hexa);
      why = "a full stack can hold up to " + std::to_string(needed) + " pieces, the slots of " +
            Where(*generator, "GridGenerator.tilePrefabs") + "[" + std::to_string(i) + "] (\"" +
            stack->name + "\")";
    }
  }
  // If 15 are needed, 12 collection slots give one finding and 15 or more give none.
  if (level.stackPos.size() < needed)
    findings.push_back(Where(manager, "GameManagerHexStack.stackPos") + " holds " +
                       std::to_string(level.stackPos.size()) + " collection slots; " + why);
}

}  // namespace

void LintHexStackScene(const Scene& scene, std::vector<std::string>& findings) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  // When several objects hold the same component, the last one met is kept. Each generator still
  // has its own fields and templates checked in the loop, but the collection is measured against
  // the kept one only.
  const GameObject* generator = nullptr;
  const GameObject* matcher = nullptr;
  const GameObject* manager = nullptr;
  for (const GameObject* object : objects) {
    if (const auto* grid = object->GetComponent<GridGenerator>()) {
      generator = object;
      if (!grid->cubePrefab)
        findings.push_back(Where(*object, "GridGenerator.cubePrefab") + " is not set");
      if (!grid->tileParent)
        findings.push_back(Where(*object, "GridGenerator.tileParent") + " is not set");
      if (grid->tilePrefabs.empty())
        findings.push_back(Where(*object, "GridGenerator.tilePrefabs") +
                           " is empty: the board gets no stacks");
      for (std::size_t i = 0; i < grid->tilePrefabs.size(); ++i) {
        if (const GameObject* stack = grid->tilePrefabs[i].Get())
          LintStackTemplate(*object, i, *stack, findings);
        else
          findings.push_back(Where(*object, "GridGenerator.tilePrefabs") + "[" + std::to_string(i) +
                             "] is not set");
      }
    }
    if (const auto* matching = object->GetComponent<MatchingManager>()) {
      matcher = object;
      if (!matching->lineRenderer)
        findings.push_back(Where(*object, "MatchingManager.lineRenderer") + " is not set");
    }
    if (object->GetComponent<GameManagerHexStack>()) manager = object;
  }
  // Run after the loop because the manager may come before the generator in the object list, and
  // its templates decide how many slots are needed.
  if (manager) LintCollection(*manager, generator, findings);
  // A scene with none of the three is taken not to be a hex stack level and gets no report of
  // missing parts; as soon as one is there, the other two are required.
  if (!generator && !matcher && !manager) return;
  if (!generator) findings.push_back("the hex stack level has no GridGenerator");
  if (!matcher) findings.push_back("the hex stack level has no MatchingManager");
  if (!manager) findings.push_back("the hex stack level has no GameManagerHexStack");
}

}  // namespace pieces
