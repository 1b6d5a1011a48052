#include "game/hexblast/authoring/hexblast_lint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/data/json_text.h"
#include "engine/data/lint.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/hexa_tile.h"

namespace pieces {

namespace {

// The world Y at which the spawner creates every cell; X and Z come from the spawn point.
constexpr float kCellHeight = 0.35f;
// Spawn points no farther apart than this many times the closest spacing of the layout are
// neighbours: in a hex layout the six neighbours of a cell lie at one spacing, the next
// cells at 1.73 spacings (the square root of 3) or more.
constexpr float kNeighbourSpacing = 1.25f;

std::string At(const GameObject& object, std::string_view component) {
  return "object " + Quote(object.Path()) + ", component " + std::string(component) + ": ";
}

std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
  return buf;
}

// A collider's world shape when its object stands at pose w.
physics::Shape ShapeAt(const Collider& c, const physics::Transform& w) {
  if (const auto* box = dynamic_cast<const BoxCollider*>(&c))
    return physics::MakeBox(c.center, box->size, w);
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c))
    return physics::MakeSphere(c.center, sphere->radius, w);
  const auto* capsule = static_cast<const CapsuleCollider*>(&c);
  const auto axis = static_cast<physics::Axis>(std::clamp(capsule->direction, 0, 2));
  return physics::MakeCapsule(c.center, capsule->radius, capsule->height, axis, w);
}

struct CellShape {
  physics::Shape shape;
  int layer = 0;
};

// The colliders of a copy of the cell template whose root stands at pose, below it those of
// its active children.
void CollectShapes(const GameObject& object, const physics::Transform& pose,
                   std::vector<CellShape>& out) {
  std::vector<Collider*> colliders;
  object.GetComponents(colliders);
  for (const Collider* c : colliders)
    if (c->enabled()) out.push_back({ShapeAt(*c, pose), object.layer()});
  for (const Transform* child : object.transform().Children()) {
    if (!child->gameObject().activeSelf()) continue;
    const physics::Transform childPose{
        pose.position + pose.rotation * (pose.scale * child->LocalPosition()),
        pose.rotation * child->LocalRotation(), pose.scale * child->LocalScale()};
    CollectShapes(child->gameObject(), childPose, out);
  }
}

struct SpawnPoint {
  const Transform* place = nullptr;
  glm::vec3 cell{0.0f};  // where a cell created there stands
};

// One cell template of the spawn table, by its first row.
struct CellTemplate {
  std::size_t row = 0;
  const GameObject* prefab = nullptr;
  const HexaTile* tile = nullptr;
};

void CheckTable(const BlastSpawnner& spawner, LintReport& report,
                std::vector<CellTemplate>& templates) {
  const std::string at = At(spawner.gameObject(), "BlastSpawnner");
  if (spawner.enemies.empty()) {
    report.Add(at + "enemies is empty: the spawn table gives no cell");
    return;
  }
  double total = 0.0;
  std::set<const GameObject*> seen;
  for (std::size_t i = 0; i < spawner.enemies.size(); ++i) {
    const Enemy& row = spawner.enemies[i];
    const std::string field = "enemies[" + std::to_string(i) + "]";
    if (row.Chance < 0.0f) report.Add(at + field + ".Chance is negative");
    total += static_cast<double>(row.Chance);
    const GameObject* prefab = row.Prefab.Get();
    if (!prefab) {
      report.Add(at + field + ".Prefab is not set: that row gives no cell");
      continue;
    }
    const HexaTile* tile = prefab->GetComponent<HexaTile>();
    if (!tile) {
      report.Add(at + field + ".Prefab " + Quote(prefab->name) +
                 " has no HexaTile component: its cells never join a group");
      continue;
    }
    if (seen.insert(prefab).second) templates.push_back({i, prefab, tile});
  }
  if (total <= 0.0)
    report.Add(at + "every Chance of enemies is 0 or less: the draw always gives the first row");
}

std::vector<SpawnPoint> SpawnPoints(const BlastSpawnner& spawner) {
  std::vector<SpawnPoint> points;
  auto add = [&](const Transform* place) {
    if (!place) return;
    const glm::vec3 p = place->Position();
    points.push_back({place, glm::vec3(p.x, kCellHeight, p.z)});
  };
  for (const Ref<Transform>& place : spawner.grids) add(place.Get());
  if (const Transform* parent = spawner.gridParent.Get())
    for (const Transform* child : parent->Children()) add(child);
  return points;
}

// The reach of every cell template against every other: a cell's neighbour query, a sphere
// of its sphereRadius around it on the layers of its layerMask, must touch the colliders of
// the cells at the neighbouring spawn points and of no cell farther away.
void CheckReach(const BlastSpawnner& spawner, const std::vector<CellTemplate>& templates,
                LintReport& report) {
  const std::vector<SpawnPoint> points = SpawnPoints(spawner);
  const std::size_t n = points.size();
  if (n < 2 || templates.empty()) return;
  float spacing = std::numeric_limits<float>::infinity();
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t q = p + 1; q < n; ++q) {
      const float d = glm::distance(points[p].cell, points[q].cell);
      if (d > 1e-4f) spacing = std::min(spacing, d);
    }
  if (!std::isfinite(spacing)) return;
  const float neighbourDistance = spacing * kNeighbourSpacing;
  const glm::vec3 parentScale =
      spawner.spawnTileParent ? spawner.spawnTileParent->LossyScale() : glm::vec3(1.0f);

  // For each template a, the first pair it joins that is not a neighbour, and the first
  // neighbour it does not reach.
  struct Fault {
    bool found = false;
    std::size_t from = 0, to = 0;
  };
  std::vector<Fault> tooFar(templates.size()), tooShort(templates.size());
  std::vector<physics::Hit> hits;
  for (const CellTemplate& target : templates) {
    physics::PhysicsIndex index;
    for (std::size_t q = 0; q < n; ++q) {
      std::vector<CellShape> shapes;
      const physics::Transform pose{points[q].cell, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                    parentScale * target.prefab->transform().LocalScale()};
      CollectShapes(*target.prefab, pose, shapes);
      for (const CellShape& s : shapes)
        index.Add(s.shape, static_cast<std::uint32_t>(s.layer), static_cast<std::uint32_t>(q));
    }
    for (std::size_t a = 0; a < templates.size(); ++a) {
      const HexaTile& tile = *templates[a].tile;
      for (std::size_t p = 0; p < n; ++p) {
        std::vector<bool> reached(n, false);
        if (tile.sphereRadius >= 0.0f)
          index.OverlapSphere(points[p].cell, tile.sphereRadius,
                              static_cast<std::uint32_t>(tile.layerMask), hits);
        else
          hits.clear();
        for (const physics::Hit& h : hits) reached[h.userData] = true;
        for (std::size_t q = 0; q < n; ++q) {
          if (q == p) continue;
          const bool neighbour = glm::distance(points[p].cell, points[q].cell) <= neighbourDistance;
          Fault& fault = neighbour ? tooShort[a] : tooFar[a];
          if (!fault.found && reached[q] != neighbour) fault = {true, p, q};
        }
      }
    }
  }
  const std::string at = At(spawner.gameObject(), "BlastSpawnner");
  for (std::size_t a = 0; a < templates.size(); ++a) {
    const CellTemplate& t = templates[a];
    const std::string field = "enemies[" + std::to_string(t.row) + "].Prefab " +
                              Quote(t.prefab->name) + ": HexaTile.sphereRadius " +
                              Number(t.tile->sphereRadius);
    const auto cell = [&](std::size_t i) { return Quote(points[i].place->gameObject().Path()); };
    const auto apart = [&](const Fault& f) {
      return Number(glm::distance(points[f.from].cell, points[f.to].cell)) +
             " apart; neighbours are " + Number(spacing) + " apart";
    };
    if (tooFar[a].found)
      report.Add(at + field + " joins the cell at " + cell(tooFar[a].from) + " to the cell at " +
                 cell(tooFar[a].to) + ", which is not its neighbour (" + apart(tooFar[a]) + ")");
    if (tooShort[a].found)
      report.Add(at + field + " does not reach from the cell at " + cell(tooShort[a].from) +
                 " to its neighbour at " + cell(tooShort[a].to) + " (" + apart(tooShort[a]) + ")");
  }
}

}  // namespace

void CheckHexBlastLevel(const Scene& scene, LintReport& report) {
  std::vector<GameObject*> objects;
  scene.AllObjects(objects);
  for (const GameObject* object : objects) {
    const BlastSpawnner* spawner = object->GetComponent<BlastSpawnner>();
    if (!spawner) continue;
    std::vector<CellTemplate> templates;
    CheckTable(*spawner, report, templates);
    CheckReach(*spawner, templates, report);
  }
}

}  // namespace pieces
