// The built-in meshes as the renderer builds them: they fill the bounds the engine gives
// each shape (what physics and layout measure), face outwards, and have the volume of the
// solid they stand for — a nut with its hole, a cube with its sides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/assets.h"
#include "platform/gl/mesh_builder.h"

namespace pieces::gl {
namespace {

constexpr float kPi = 3.14159265f;

// By the divergence theorem; positive when every face points out of the solid.
float SignedVolume(const MeshData& m) {
  double v = 0.0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const glm::vec3& a = m.vertices[m.indices[i]].position;
    const glm::vec3& b = m.vertices[m.indices[i + 1]].position;
    const glm::vec3& c = m.vertices[m.indices[i + 2]].position;
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return static_cast<float>(v);
}

// Whether a face of the mesh facing up (or down) crosses the mesh's axis.
bool ClosesTheAxis(const MeshData& m, float facing) {
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const MeshVertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                              &m.vertices[m.indices[i + 2]]};
    if (v[0]->normal.y * facing < 0.99f) continue;
    // The axis point inside the triangle's shadow on the ground: all three edges turn alike.
    float turns[3];
    for (int k = 0; k < 3; ++k) {
      const glm::vec3 a = v[k]->position, b = v[(k + 1) % 3]->position;
      turns[k] = a.x * b.z - a.z * b.x;
    }
    if ((turns[0] >= 0 && turns[1] >= 0 && turns[2] >= 0) ||
        (turns[0] <= 0 && turns[1] <= 0 && turns[2] <= 0))
      return true;
  }
  return false;
}

TEST(Meshes, EveryBuiltinFillsItsBoundsExactlyWithUnitNormals) {
  for (const char* const* name = Mesh::BuiltinNames(); *name; ++name) {
    // The mesh a piece with a colour-blind marker is drawn with, where it has one of its
    // own, stands in the same bounds: layout and physics see no difference.
    for (const bool marked : {false, true}) {
      SCOPED_TRACE(std::string(*name) + (marked ? " marked" : ""));
      const MeshData m = marked ? BuildMarkedMesh(*name) : BuildMesh(*name);
      if (marked && m.indices.empty()) continue;
      ASSERT_FALSE(m.indices.empty());
      glm::vec3 lo(INFINITY), hi(-INFINITY);
      for (const MeshVertex& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
      }
      const Mesh* mesh = Mesh::Builtin(*name);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(lo[axis], mesh->boundsMin[axis], 1e-4f) << "axis " << axis;
        EXPECT_NEAR(hi[axis], mesh->boundsMax[axis], 1e-4f) << "axis " << axis;
      }
    }
  }
  EXPECT_TRUE(BuildMesh("teapot").indices.empty());
}

// A marked nut's shape runs across its hole: the hole is closed on both faces, so whatever
// lies beneath cannot cut the shape up. The plain nut keeps its hole; the other shapes are
// drawn as they are.
TEST(Meshes, AMarkedNutHasItsHoleClosedTopAndBottom) {
  for (const float facing : {1.0f, -1.0f}) {
    EXPECT_FALSE(ClosesTheAxis(BuildMesh("nut"), facing));
    EXPECT_TRUE(ClosesTheAxis(BuildMarkedMesh("nut"), facing)) << "facing " << facing;
  }
  for (const char* const* name = Mesh::BuiltinNames(); *name; ++name) {
    if (std::string(*name) == "nut") continue;
    EXPECT_TRUE(BuildMarkedMesh(*name).indices.empty()) << *name;
  }
}

TEST(Meshes, SolidsFaceOutwardsAndHaveTheirVolume) {
  const float hexArea = 1.5f * std::sqrt(3.0f) * 0.25f;
  const struct {
    const char* name;
    float volume;
  } solids[] = {
      {"cube", 1.0f},
      {"sphere", 4.0f / 3.0f * kPi * 0.125f},
      {"cylinder", kPi * 0.25f * 2.0f},
      {"capsule", kPi * 0.25f + 4.0f / 3.0f * kPi * 0.125f},
      {"hexPrism", hexArea * 0.2f},
      // The hole takes its share out of the nut.
      {"nut", (hexArea - kPi * kNutHoleRadius * kNutHoleRadius) * 0.3f},
  };
  for (const auto& s : solids) {
    SCOPED_TRACE(s.name);
    EXPECT_NEAR(SignedVolume(BuildMesh(s.name)), s.volume, 0.05f * s.volume);
  }
  // The bolt: a foot and a threaded rod, thinner than the nut's hole.
  const float bolt = SignedVolume(BuildMesh("bolt"));
  EXPECT_GT(bolt, kPi * 0.115f * 0.115f * 1.8f);
  EXPECT_LT(bolt, kPi * 0.09f * 0.12f + kPi * kNutHoleRadius * kNutHoleRadius * 1.9f);
}

TEST(Meshes, FlatShapesFaceTheirViewers) {
  // A quad is seen from both sides; the plane is the ground, seen from above.
  bool front = false, back = false;
  for (const MeshVertex& v : BuildMesh("quad").vertices) {
    front = front || v.normal.z < -0.99f;
    back = back || v.normal.z > 0.99f;
  }
  EXPECT_TRUE(front && back);
  for (const MeshVertex& v : BuildMesh("plane").vertices) EXPECT_GT(v.normal.y, 0.99f);
}

}  // namespace
}  // namespace pieces::gl
