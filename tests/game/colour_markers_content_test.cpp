// The colour-blind markers of content/: every coloured piece of every game carries one, and
// a shape means one colour: within a game distinct colours have distinct shapes, and across
// the games a shape always stands for the same colour (the one map, content/markers.json).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/colourtray/select_objects.h"
#include "game/common/hexa_tiles.h"
#include "game/register_games.h"
#include "game/shelfsort/shelf_sort.h"

namespace pieces {
namespace {

const std::filesystem::path kContent =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "content";

// A coloured piece's material and where it was met, for messages.
struct Piece {
  const Material* material;
  std::string where;
};

void AddRenderers(GameObject& object, const std::string& where, std::vector<Piece>& out) {
  std::vector<MeshRenderer*> renderers;
  object.GetComponentsInChildren<MeshRenderer>(renderers, true);
  for (const MeshRenderer* r : renderers)
    if (r->sharedMaterial) out.push_back({r->sharedMaterial, where + " " + r->gameObject().Path()});
}

// The coloured pieces of a scene or a template, by what each game knows them by: the
// palettes of nuts and bolts (every colour the level may give them), the pieces of hex
// stacks, hex blast pieces and tiles (their kind), shelf pieces, and the objects a colour
// tray picks up.
void CollectPieces(const std::vector<GameObject*>& objects, const std::string& where,
                   std::vector<Piece>& out) {
  bool tray = false;
  for (GameObject* o : objects)
    if (o->GetComponent<SelectObjects>()) tray = true;
  for (GameObject* o : objects) {
    if (const auto* nut = o->GetComponent<NutInfo>())
      for (const Material* m : nut->current_Mat) out.push_back({m, where + " " + o->Path()});
    if (const auto* bolt = o->GetComponent<BoltInfo>())
      for (const Material* m : bolt->current_Mat) out.push_back({m, where + " " + o->Path()});
    if (const auto* stack = o->GetComponent<HexaTiles>())
      for (const Ref<GameObject>& piece : stack->tiles)
        if (GameObject* p = piece.Get()) AddRenderers(*p, where, out);
    if (o->GetComponent<Tiles>() || o->GetComponent<Origami>() || (tray && o->tag == "Selectable"))
      AddRenderers(*o, where, out);
  }
}

// The game of a scene: its name without the level number ("hexstack02" is "hexstack").
std::string GameOf(const std::string& scene) {
  return scene.substr(0, scene.find_first_of("0123456789"));
}

TEST(ColourMarkers, EveryColouredPieceCarriesTheOneShapeOfItsColour) {
  RegisterGameComponents();
  CaptureSink log;
  ScopedLogSink sink(log);
  World world;
  ContentStore store(world, kContent);
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  world.screenSize = {390, 844};
  world.prefs().SetInt("HasSeenTutorial", 1);
  ASSERT_GT(source.SceneCount(), 0);

  std::map<std::string, std::vector<Piece>> byGame;
  for (int i = 0; i < source.SceneCount(); ++i) {
    const std::string name = source.SceneName(i);
    ASSERT_TRUE(world.LoadSceneNow(i)) << name;
    for (int f = 0; f < 120; ++f) world.Step(1.0 / 60.0);  // pieces placed and spawned
    std::vector<GameObject*> objects;
    world.scene().AllObjects(objects);
    CollectPieces(objects, name, byGame[GameOf(name)]);
  }
  // The templates levels copy pieces from while they play (the hex games' stacks).
  for (const std::string& name : store.TemplateNames()) {
    std::vector<std::string> problems;
    GameObject* root = store.LoadTemplate(name, problems);
    ASSERT_NE(root, nullptr) << name;
    std::vector<GameObject*> objects{root};
    for (std::size_t k = 0; k < objects.size(); ++k)
      for (Transform* child : objects[k]->transform().Children())
        objects.push_back(&child->gameObject());
    CollectPieces(objects, "template " + name, byGame["templates"]);
  }
  for (const char* game : {"bolt", "hexstack", "hexblast", "tilestack", "shelfsort", "colourtray"})
    EXPECT_FALSE(byGame[game].empty()) << game << ": no coloured pieces found";

  std::map<Marker, std::set<std::string>> coloursOfShape;  // across every game
  std::map<std::string, std::vector<glm::vec3>> colourValues;
  for (const auto& [game, pieces] : byGame) {
    SCOPED_TRACE(game);
    std::map<Marker, const Piece*> shapeOwner;
    for (const Piece& p : pieces) {
      const Material& m = *p.material;
      ASSERT_NE(m.marker, Marker::kNone)
          << p.where << ": material \"" << m.name << "\" has no marker in content/markers.json";
      coloursOfShape[m.marker].insert(m.colour);
      colourValues[m.colour].push_back(glm::vec3(m.color));
      if (game == "templates") continue;
      // Within a game a shape is one colour, exactly: the games match colours exactly (the
      // hex games to a hair, which equal values meet).
      const auto [owner, fresh] = shapeOwner.try_emplace(m.marker, &p);
      EXPECT_TRUE(fresh || owner->second->material->color == m.color)
          << p.where << " (\"" << m.name << "\") and " << owner->second->where << " (\""
          << owner->second->material->name << "\") differ in colour but share the marker "
          << MarkerName(m.marker);
    }
  }
  // Across the games a shape stands for one colour.
  for (const auto& [shape, colours] : coloursOfShape)
    EXPECT_EQ(colours.size(), 1u) << MarkerName(shape) << " marks several colours";
  // And the materials named one colour look it: each is nearer its own colour's average
  // than any other colour's, so a player who sees the colours sees the shapes agree.
  std::map<std::string, glm::vec3> mean;
  for (const auto& [colour, values] : colourValues) {
    glm::vec3 sum(0.0f);
    for (const glm::vec3& v : values) sum += v;
    mean[colour] = sum / static_cast<float>(values.size());
  }
  for (const auto& [colour, values] : colourValues)
    for (const glm::vec3& v : values)
      for (const auto& [other, centre] : mean)
        EXPECT_LE(glm::distance(v, mean[colour]), glm::distance(v, centre))
            << "a material of colour " << colour << " looks more like " << other;
  // Bolt sort has nine colours, all of them in play.
  std::set<Marker> boltShapes;
  for (const Piece& p : byGame["bolt"]) boltShapes.insert(p.material->marker);
  EXPECT_EQ(boltShapes.size(), 9u);
}

}  // namespace
}  // namespace pieces
