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
  if (!renderer || !renderer->sharedMaterial) return false;
  color = renderer->sharedMaterial->color;
  return true;
}

std::string Where(const GameObject& object, const char* field) {
  return "\"" + object.Path() + "\": " + field;
}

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
  if (hexa->stackPos.empty() && (!slots || slots->ChildCount() == 0))
    findings.push_back(where + " has no slots (HexaTiles.stackPosParent has no children)");
  Color stackColor;
  if (!TemplateColor(stack, stackColor)) {
    findings.push_back(where + " has no coloured renderer, so it has no colour to match by");
    return;
  }
  for (std::size_t i = 0; i < hexa->tiles.size(); ++i) {
    const GameObject* piece = hexa->tiles[i].Get();
    Color pieceColor;
    if (!piece)
      findings.push_back(where + ": HexaTiles.tiles[" + std::to_string(i) + "] is not set");
    else if (TemplateColor(*piece, pieceColor) && !ColorsMatch(pieceColor, stackColor))
      findings.push_back(where + ": the piece \"" + piece->name +
                         "\" is not of the stack's colour");
  }
}

}  // namespace

void LintHexStackScene(const Scene& scene, std::vector<std::string>& findings) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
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
    if (const auto* level = object->GetComponent<GameManagerHexStack>()) {
      manager = object;
      if (level->stackPos.size() <= kFullStackPieces)
        findings.push_back(Where(*object, "GameManagerHexStack.stackPos") + " holds " +
                           std::to_string(level->stackPos.size()) +
                           " collection slots; a full stack has at least " +
                           std::to_string(kFullStackPieces + 1) + " pieces");
    }
  }
  if (!generator && !matcher && !manager) return;
  if (!generator) findings.push_back("the hex stack level has no GridGenerator");
  if (!matcher) findings.push_back("the hex stack level has no MatchingManager");
  if (!manager) findings.push_back("the hex stack level has no GameManagerHexStack");
}

}  // namespace pieces
