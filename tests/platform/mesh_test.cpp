// The built-in meshes as the renderer builds them: they fill the bounds the engine gives
// each shape (what physics and layout measure), face outwards, and have the volume of the
// solid they stand for — a nut with its hole, a cube with its sides.
#include <gtest/gtest.h>

#include <cmath>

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

TEST(Meshes, EveryBuiltinFillsItsBoundsExactlyWithUnitNormals) {
  for (const char* const* name = Mesh::BuiltinNames(); *name; ++name) {
    SCOPED_TRACE(*name);
    const MeshData m = BuildMesh(*name);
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
  EXPECT_TRUE(BuildMesh("teapot").indices.empty());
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
