/*
 * Replaces the children of one object in a scene file with a newly computed hex board.
 * RunTilesCommand reads the scene, follows the generator path while composing the world transform,
 * and finds the tile's mesh through the template files. LayoutHexTiles then places the tiles in
 * world space, and each position is turned back into the generator's local space. The scene is one
 * ordered JSON document edited through pointers into it, so the lists above the generator must not
 * grow or shrink while those pointers are in use. TilesCommand holds the content folder and the
 * log for these steps.
 */
#include "game/tools/authoring/tiles_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/render/assets.h"
#include "game/tools/tile_layout.h"

namespace pieces {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

// A path inside the content folder: relative, without "..".
bool IsContentPath(std::string_view path) {
  if (path.empty()) return false;
  const fs::path p(path);
  // The three tests differ on Windows: "C:x" has a root name and "/x" a root directory, yet
  // neither is absolute.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const fs::path& part : p)
    if (part == "..") return false;
  return true;
}

// On failure out keeps its value and why holds the message, since the assignment happens only
// after a successful parse.
bool ReadJson(const fs::path& file, OrderedJson& out, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = "cannot read " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    out = OrderedJson::parse(text.str());
  } catch (const std::exception& e) {
    why = file.string() + ": " + e.what();
    return false;
  }
  return true;
}

// A float as the shortest decimal that reads back as the same float, so the file holds
// 0.8660254 rather than the double nearest to it.
OrderedJson Number(float value) {
  if (value == 0.0f) return 0;  // also turns -0 into 0
  char buffer[32];
  // The buffer is longer than any shortest float, so the error code is not looked at. to_chars
  // writes no terminator, hence the string made for strtod. For 0.1f the text is "0.1" and the
  // double read from it prints as 0.1, where a direct conversion would print 0.10000000149011612.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

OrderedJson Vector(const glm::vec3& v) {
  return OrderedJson::array({Number(v.x), Number(v.y), Number(v.z)});
}

// A missing key counts as success and leaves v alone, which is how LocalTransform lets defaults
// and template values show through. After a failure v may be partly overwritten, so callers give
// up then.
bool ReadVector(const OrderedJson& object, const char* key, glm::vec3& v) {
  if (!object.contains(key)) return true;
  const OrderedJson& a = object[key];
  if (!a.is_array() || a.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!a[i].is_number()) return false;
    v[static_cast<int>(i)] = a[i].get<float>();
  }
  return true;
}

// Looks things up in scene and template data below one content folder. LoadTemplate and
// LocalTransform report failure through why and leave the printing to the caller, which passes the
// text to Fail.
class TilesCommand {
 public:
  TilesCommand(fs::path content, std::ostream& log) : content_(std::move(content)), log_(log) {}

  // Returns the exit code, so a caller can log and leave in one statement.
  int Fail(const std::string& why) {
    log_ << "error: " << why << "\n";
    return 1;
  }

  bool LoadTemplate(const std::string& name, OrderedJson& root, std::string& why) {
    // Names also come from the "template" keys inside files, not just from the command line, so
    // the check sits here, where every lookup passes.
    if (!IsContentPath(name)) {
      why = "the template name \"" + name + "\" is not a name inside the content folder";
      return false;
    }
    OrderedJson file;
    if (!ReadJson(content_ / "templates" / (name + ".json"), file, why)) return false;
    if (!file.is_object() || !file.contains("root") || !file["root"].is_object()) {
      why = "templates/" + name + ".json has no \"root\" object";
      return false;
    }
    // A copy, because file ends with this call.
    root = file["root"];
    return true;
  }

  // The local transform of an object of a file, and its local rotation alone; an instance
  // takes the parts it leaves out from its template's root.
  bool LocalTransform(const OrderedJson& object, glm::mat4& m, glm::quat& r, std::string& why,
                      int depth = 0) {
    // Three layers are written over each other: these defaults, the template root's transform,
    // then the object's own. With a template scale of (2, 2, 2) and an object that gives just
    // position (1, 0, 0), the result has that position and still scale 2.
    glm::vec3 position(0.0f), rotation(0.0f), scale(1.0f);
    if (object.contains("template") && object["template"].is_string() && depth < 16) {
      OrderedJson root;
      if (!LoadTemplate(object["template"].get<std::string>(), root, why)) return false;
      if (root.contains("transform")) {
        const OrderedJson& t = root["transform"];
        if (!ReadVector(t, "position", position) || !ReadVector(t, "rotation", rotation) ||
            !ReadVector(t, "scale", scale)) {
          why = "a template's transform is not lists of three numbers";
          return false;
        }
      }
    }
    if (object.contains("transform")) {
      const OrderedJson& t = object["transform"];
      if (!t.is_object() || !ReadVector(t, "position", position) ||
          !ReadVector(t, "rotation", rotation) || !ReadVector(t, "scale", scale)) {
        why = "the transform of \"" + object.value("name", std::string()) +
              "\" is not lists of three numbers";
        return false;
      }
    }
    r = EulerToQuat(rotation);
    // Read from right to left: a point is scaled, then rotated, then moved.
    m = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(r) *
        glm::scale(glm::mat4(1.0f), scale);
    return true;
  }

  // The first built-in mesh a template draws: the root's renderer, else the
  // first found below it, depth first.
  const Mesh* FindMesh(const OrderedJson& object, int depth = 0) {
    // Child and template steps both add to depth, so a template that names itself ends the search
    // instead of recursing forever.
    if (depth > 16 || !object.is_object()) return nullptr;
    if (object.contains("components") && object["components"].is_array())
      for (const OrderedJson& c : object["components"])
        if (c.is_object() && c.value("type", std::string()) == "MeshRenderer" &&
            c.contains("mesh") && c["mesh"].is_string())
          if (const Mesh* mesh = Mesh::Builtin(c["mesh"].get<std::string>())) return mesh;
    if (object.contains("template") && object["template"].is_string()) {
      OrderedJson root;
      std::string why;
      // A template that cannot be loaded is passed over and its message dropped; the children
      // below may still supply a mesh.
      if (LoadTemplate(object["template"].get<std::string>(), root, why))
        if (const Mesh* mesh = FindMesh(root, depth + 1)) return mesh;
    }
    if (object.contains("children") && object["children"].is_array())
      for (const OrderedJson& child : object["children"])
        if (const Mesh* mesh = FindMesh(child, depth + 1)) return mesh;
    return nullptr;
  }

 private:
  fs::path content_;
  std::ostream& log_;
};

// Looks only at the components written in the object itself; its template is not opened.
bool HasComponent(const OrderedJson& object, std::string_view type) {
  if (!object.contains("components") || !object["components"].is_array()) return false;
  for (const OrderedJson& c : object["components"])
    if (c.is_object() && c.value("type", std::string()) == type) return true;
  return false;
}

}  // namespace

int RunTilesCommand(const std::string& contentDir, const std::string& sceneFile,
                    const std::string& generatorPath, const std::string& templateName, int width,
                    int height, std::ostream& log) {
  TilesCommand command(contentDir, log);
  if (!IsContentPath(sceneFile))
    return command.Fail("the scene \"" + sceneFile + "\" is not a path inside " + contentDir);
  const fs::path scenePath = fs::path(contentDir) / sceneFile;
  OrderedJson scene;
  std::string why;
  if (!ReadJson(scenePath, scene, why)) return command.Fail(why);
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
    return command.Fail(sceneFile + " has no \"objects\" list");

  // The generator, by the names of its path, and its world transform on the way down: the
  // matrix places the tiles; the world rotation is the product of the local rotations, as a
  // transform composes it, since under a non-uniform scale the matrix also holds shear.
  OrderedJson* level = &scene["objects"];
  OrderedJson* generator = nullptr;
  glm::mat4 world(1.0f);
  glm::quat worldRotation(1.0f, 0.0f, 0.0f, 0.0f);
  std::stringstream parts(generatorPath);
  std::string name;
  bool any = false;
  // "Board/Grid" gives "Board", then "Grid". An empty path gives no part at all, which any records
  // for the check after the loop.
  while (std::getline(parts, name, '/')) {
    any = true;
    generator = nullptr;
    if (level && level->is_array())
      for (OrderedJson& object : *level)
        if (object.is_object() && object.value("name", std::string()) == name) {
          generator = &object;
          // Among siblings of the same name the first in file order is taken.
          break;
        }
    if (!generator) return command.Fail("no object \"" + generatorPath + "\" in " + sceneFile);
    glm::mat4 local;
    glm::quat localRotation;
    if (!command.LocalTransform(*generator, local, localRotation, why)) return command.Fail(why);
    // The parent's matrix stands on the left, so the local transform applies first. The rotation
    // is composed in the same order and normalized to stop rounding errors from building up along
    // the path.
    world = world * local;
    worldRotation = glm::normalize(worldRotation * localRotation);
    // Without children level becomes null, and a further path part then fails as "no object".
    level = generator->contains("children") ? &(*generator)["children"] : nullptr;
  }
  if (!any || !generator) return command.Fail("no generator path given");
  if (!HasComponent(*generator, "TileGenerator"))
    return command.Fail("\"" + generatorPath + "\" carries no TileGenerator");

  OrderedJson tile;
  if (!command.LoadTemplate(templateName, tile, why)) return command.Fail(why);
  const Mesh* mesh = command.FindMesh(tile);
  if (!mesh) return command.Fail("the template \"" + templateName + "\" draws no built-in mesh");

  // The fourth column of the matrix is the generator's world position.
  const glm::vec3 origin(world[3]);
  const glm::mat4 toLocal = glm::inverse(world);
  // No rotation in the world: the inverse of the generator's world rotation, locally.
  glm::vec3 localEuler = QuatToEuler(glm::inverse(worldRotation));
  // Inverting leaves tiny angles where zero is meant; they are cleared so the file holds plain
  // zeros.
  for (int i = 0; i < 3; ++i)
    if (std::abs(localEuler[i]) < 1e-4f) localEuler[i] = 0.0f;

  OrderedJson children = OrderedJson::array();
  for (const TilePlacement& p :
       LayoutHexTiles(origin, mesh->BoundsSize() * 0.5f, Vector2Int{width, height})) {
    // The 1 in w makes the translation count. For an unrotated, unscaled generator at (10, 0, 0),
    // a tile at world (11.5, 0, 0) is stored as (1.5, 0, 0).
    const glm::vec3 local(toLocal * glm::vec4(p.position, 1.0f));
    OrderedJson child = OrderedJson::object();
    child["template"] = templateName;
    child["name"] = TileName(p.id);
    // No scale is written, so LocalTransform would take it from the template's root.
    child["transform"] = {{"position", Vector(local)}, {"rotation", Vector(localEuler)}};
    children.push_back(std::move(child));
    log << kCreatedTileLine << "\n";
  }
  (*generator)["children"] = std::move(children);

  // Written next to the scene first, then moved over it, so a failed write leaves the old
  // file whole.
  const fs::path temporary = scenePath.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << scene.dump(2) << "\n";
    // Flushed before the test, because a full disk may show only when buffered text is written
    // out.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return command.Fail("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  // Both paths are in one folder, so the move needs no copying between file systems.
  fs::rename(temporary, scenePath, error);
  if (error) {
    fs::remove(temporary, error);
    return command.Fail("cannot replace " + scenePath.string());
  }
  return 0;
}

}  // namespace pieces
