#include "platform/gl/mesh_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace pieces::gl {

namespace {

constexpr float kPi = 3.14159265358979f;
const float kCos30 = std::cos(kPi / 6.0f);

// Triangles are first stored unshared (Weld merges them at the end). The winding is taken
// from the normals, so builders never have to think about it.
void AddTriangle(MeshData& m, MeshVertex a, MeshVertex b, MeshVertex c) {
  const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
  if (glm::dot(face, face) < 1e-14f) return;  // degenerate: a quad that meets the axis
  if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) std::swap(b, c);
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  m.vertices.push_back(a);
  m.vertices.push_back(b);
  m.vertices.push_back(c);
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

void AddQuad(MeshData& m, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
             const MeshVertex& d) {
  AddTriangle(m, a, b, c);
  AddTriangle(m, a, c, d);
}

// --- Surfaces of revolution around Y. The cross-section is either a circle or a hexagon
// with corners on +X (every 60 degrees); a profile walks the outline from the bottom
// centre, outwards, up and back in, so that its normals point out of the solid.

enum class Outline { Circle, Hex };

struct ProfilePoint {
  float r;  // the circle's radius, or the hexagon's corner radius
  float y;
  glm::vec2 n;  // normal in the (radial, y) plane
  Outline outline;
};

class Profile {
 public:
  // A straight piece with a hard edge at both ends.
  void Flat(glm::vec2 a, glm::vec2 b, Outline oa, Outline ob) {
    // On a hexagon a change of corner radius moves the flat faces by the apothem.
    const float factor = (oa == Outline::Hex && ob == Outline::Hex) ? kCos30 : 1.0f;
    const glm::vec2 n = glm::normalize(glm::vec2(b.y - a.y, -(b.x - a.x) * factor));
    points.push_back({a.x, a.y, n, oa});
    points.push_back({b.x, b.y, n, ob});
  }
  void Flat(glm::vec2 a, glm::vec2 b, Outline o = Outline::Circle) { Flat(a, b, o, o); }
  // A smooth quarter (or any) arc of a circle in the profile plane; angles in degrees.
  void Arc(glm::vec2 centre, float radius, float fromDeg, float toDeg, int steps) {
    for (int i = 0; i <= steps; ++i) {
      const float a = glm::radians(fromDeg + (toDeg - fromDeg) * static_cast<float>(i) /
                                                 static_cast<float>(steps));
      const glm::vec2 n(std::cos(a), std::sin(a));
      const glm::vec2 p = centre + radius * n;
      points.push_back({std::max(p.x, 0.0f), p.y, n, Outline::Circle});
    }
  }
  std::vector<ProfilePoint> points;
};

MeshVertex LatheVertex(const ProfilePoint& p, float angle, float sideAngle) {
  if (p.outline == Outline::Circle) {
    const glm::vec3 dir(std::cos(angle), 0.0f, std::sin(angle));
    return {dir * p.r + glm::vec3(0.0f, p.y, 0.0f),
            glm::normalize(glm::vec3(dir.x * p.n.x, p.n.y, dir.z * p.n.x))};
  }
  // A point of the hexagon's side whose outward direction is sideAngle.
  const float distance = p.r * kCos30 / std::cos(angle - sideAngle);
  const glm::vec3 side(std::cos(sideAngle), 0.0f, std::sin(sideAngle));
  return {glm::vec3(std::cos(angle) * distance, p.y, std::sin(angle) * distance),
          glm::normalize(glm::vec3(side.x * p.n.x, p.n.y, side.z * p.n.x))};
}

// segments must be a multiple of 6 when the profile holds hexagon points, so that the
// corners fall on the sample angles.
void Lathe(MeshData& m, const Profile& profile, int segments) {
  const auto& pts = profile.points;
  for (int k = 0; k < segments; ++k) {
    const float a0 = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
    const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / static_cast<float>(segments);
    const float mid = 0.5f * (a0 + a1);
    const float side = (std::floor(mid / (kPi / 3.0f)) + 0.5f) * (kPi / 3.0f);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const ProfilePoint& p = pts[i];
      const ProfilePoint& q = pts[i + 1];
      if (std::abs(p.r - q.r) + std::abs(p.y - q.y) < 1e-7f) continue;  // a hard edge
      AddQuad(m, LatheVertex(p, a0, side), LatheVertex(p, a1, side), LatheVertex(q, a1, side),
              LatheVertex(q, a0, side));
    }
  }
}

// A box from -0.5 to 0.5 with rounded edges of radius r: every point of each face grid is
// pulled onto a sphere of radius r around the inner box, which keeps the faces flat and
// the extents exact.
MeshData RoundedCube(float r, int arcSteps) {
  MeshData m;
  const float inner = 0.5f - r;
  std::vector<float> ts;
  for (int k = arcSteps; k >= 0; --k)
    ts.push_back(-(inner + r * std::tan(glm::radians(45.0f) * static_cast<float>(k) /
                                        static_cast<float>(arcSteps))));
  for (int k = 0; k <= arcSteps; ++k)
    ts.push_back(inner + r * std::tan(glm::radians(45.0f) * static_cast<float>(k) /
                                      static_cast<float>(arcSteps)));
  auto vertex = [&](glm::vec3 p) {
    const glm::vec3 c = glm::clamp(p, glm::vec3(-inner), glm::vec3(inner));
    const glm::vec3 dir = glm::normalize(p - c);
    return MeshVertex{c + dir * r, dir};
  };
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (const float sign : {-0.5f, 0.5f}) {
      for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ts.size(); ++j) {
          glm::vec3 p[4];
          const float us[4] = {ts[i], ts[i + 1], ts[i + 1], ts[i]};
          const float vs[4] = {ts[j], ts[j], ts[j + 1], ts[j + 1]};
          for (int c = 0; c < 4; ++c) {
            p[c][axis] = sign;
            p[c][u] = us[c];
            p[c][v] = vs[c];
          }
          AddQuad(m, vertex(p[0]), vertex(p[1]), vertex(p[2]), vertex(p[3]));
        }
      }
    }
  }
  return m;
}

MeshData Sphere() {
  Profile p;
  p.Arc({0.0f, 0.0f}, 0.5f, -90.0f, 90.0f, 14);
  MeshData m;
  Lathe(m, p, 28);
  return m;
}

MeshData Cylinder() {
  const float e = 0.03f;  // a small rounded rim catches the light
  Profile p;
  p.Flat({0.0f, -1.0f}, {0.5f - e, -1.0f});
  p.Arc({0.5f - e, -1.0f + e}, e, -90.0f, 0.0f, 3);
  p.Flat({0.5f, -1.0f + e}, {0.5f, 1.0f - e});
  p.Arc({0.5f - e, 1.0f - e}, e, 0.0f, 90.0f, 3);
  p.Flat({0.5f - e, 1.0f}, {0.0f, 1.0f});
  MeshData m;
  Lathe(m, p, 28);
  return m;
}

MeshData Capsule() {
  Profile p;
  p.Arc({0.0f, -0.5f}, 0.5f, -90.0f, 0.0f, 7);
  p.Flat({0.5f, -0.5f}, {0.5f, 0.5f});
  p.Arc({0.0f, 0.5f}, 0.5f, 0.0f, 90.0f, 7);
  MeshData m;
  Lathe(m, p, 28);
  return m;
}

MeshData HexPrism() {
  const float h = 0.1f, R = 0.5f, c = 0.03f;
  const Outline hex = Outline::Hex;
  Profile p;
  p.Flat({0.0f, -h}, {R - c, -h}, hex);
  p.Flat({R - c, -h}, {R, -h + c}, hex);
  p.Flat({R, -h + c}, {R, h - c}, hex);
  p.Flat({R, h - c}, {R - c, h}, hex);
  p.Flat({R - c, h}, {0.0f, h}, hex);
  MeshData m;
  Lathe(m, p, 6);
  return m;
}

MeshData Nut() {
  const float h = 0.15f, R = 0.5f, c = 0.035f, rh = kNutHoleRadius, ch = 0.02f;
  const Outline hex = Outline::Hex, circle = Outline::Circle;
  Profile p;
  p.Flat({rh + ch, -h}, {R - c, -h}, circle, hex);
  p.Flat({R - c, -h}, {R, -h + c}, hex);
  p.Flat({R, -h + c}, {R, h - c}, hex);
  p.Flat({R, h - c}, {R - c, h}, hex);
  p.Flat({R - c, h}, {rh + ch, h}, hex, circle);
  p.Flat({rh + ch, h}, {rh, h - ch}, circle);
  p.Flat({rh, h - ch}, {rh, -h + ch}, circle);
  p.Flat({rh, -h + ch}, {rh + ch, -h}, circle);
  MeshData m;
  Lathe(m, p, 18);
  return m;
}

// The nut with its hole closed at the foot of each chamfer, top and bottom: a marked nut's
// shape is printed across the whole face, hole and ring, big enough to read on a phone,
// and over an open hole it would be cut up by whatever lies beneath. The nut's own faces
// are left as they are; a rod through the nut stands out of the closed hole.
MeshData NutCapped() {
  const float h = 0.15f, rh = kNutHoleRadius, ch = 0.02f;
  MeshData m = Nut();
  Profile top, bottom;
  top.Flat({rh, h - ch}, {0.0f, h - ch});
  bottom.Flat({0.0f, -h + ch}, {rh, -h + ch});
  Lathe(m, top, 18);
  Lathe(m, bottom, 18);
  return m;
}

// A rod standing on a round foot, threaded along most of its length, with a domed tip.
MeshData Bolt() {
  const float footR = 0.3f, footH = 0.12f, e = 0.03f;
  const float shaft = 0.115f, crest = 0.145f, pitch = 0.14f;
  const float tipR = shaft, tipY = 2.0f - tipR;
  Profile p;
  p.Flat({0.0f, 0.0f}, {footR - e, 0.0f});
  p.Arc({footR - e, e}, e, -90.0f, 0.0f, 3);
  p.Flat({footR, e}, {footR, footH - e});
  p.Arc({footR - e, footH - e}, e, 0.0f, 90.0f, 3);
  p.Flat({footR - e, footH}, {shaft, footH});
  const float threadFrom = 0.22f;
  p.Flat({shaft, footH}, {shaft, threadFrom});
  float y = threadFrom;
  while (y + pitch <= tipY - 0.08f) {
    p.Flat({shaft, y}, {crest, y + 0.5f * pitch});
    p.Flat({crest, y + 0.5f * pitch}, {shaft, y + pitch});
    y += pitch;
  }
  p.Flat({shaft, y}, {shaft, tipY});
  p.Arc({0.0f, tipY}, tipR, 0.0f, 90.0f, 3);
  MeshData m;
  Lathe(m, p, 16);
  return m;
}

MeshData Quad() {
  MeshData m;
  // Both faces: a quad is often a card or a backdrop seen from either side.
  for (const float facing : {-1.0f, 1.0f}) {
    const glm::vec3 n(0.0f, 0.0f, facing);
    AddQuad(m, {{-0.5f, -0.5f, 0.0f}, n}, {{0.5f, -0.5f, 0.0f}, n}, {{0.5f, 0.5f, 0.0f}, n},
            {{-0.5f, 0.5f, 0.0f}, n});
  }
  return m;
}

MeshData Plane() {
  MeshData m;
  const glm::vec3 n(0.0f, 1.0f, 0.0f);
  AddQuad(m, {{-5.0f, 0.0f, -5.0f}, n}, {{5.0f, 0.0f, -5.0f}, n}, {{5.0f, 0.0f, 5.0f}, n},
          {{-5.0f, 0.0f, 5.0f}, n});
  return m;
}

// Merges vertices equal in position and normal, so the GPU's vertex cache can reuse
// them: on a software rasteriser that is a third of the vertex work on smooth shapes.
MeshData Weld(const MeshData& in) {
  struct Hash {
    std::size_t operator()(const std::array<float, 6>& k) const {
      std::uint64_t h = 1469598103934665603ull;  // 64-bit even where size_t is 32 (wasm)
      for (float f : k) h = (h ^ std::hash<float>()(f)) * 1099511628211ull;
      return static_cast<std::size_t>(h);
    }
  };
  std::unordered_map<std::array<float, 6>, std::uint32_t, Hash> seen;
  MeshData out;
  out.indices.reserve(in.indices.size());
  for (const std::uint32_t i : in.indices) {
    const MeshVertex& v = in.vertices[i];
    const std::array<float, 6> key = {v.position.x, v.position.y, v.position.z,
                                      v.normal.x,   v.normal.y,   v.normal.z};
    auto [it, fresh] = seen.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
    if (fresh) out.vertices.push_back(v);
    out.indices.push_back(it->second);
  }
  return out;
}

MeshData Build(std::string_view name) {
  if (name == "cube") return RoundedCube(0.05f, 2);
  if (name == "sphere") return Sphere();
  if (name == "cylinder") return Cylinder();
  if (name == "capsule") return Capsule();
  if (name == "hexPrism") return HexPrism();
  if (name == "nut") return Nut();
  if (name == "bolt") return Bolt();
  if (name == "quad") return Quad();
  if (name == "plane") return Plane();
  return {};
}

// Coarse stand-ins for the shadow map: at its resolution a bolt's threads or a nut's
// bevels are below a texel, and the shadow pass is then a few thousand triangles.
MeshData BuildCoarse(std::string_view name) {
  MeshData m;
  Profile p;
  int segments = 10;
  if (name == "cube") {
    for (int axis = 0; axis < 3; ++axis)
      for (const float sign : {-1.0f, 1.0f}) {
        glm::vec3 n(0.0f), u(0.0f), v(0.0f);
        n[axis] = sign;
        u[(axis + 1) % 3] = 0.5f;
        v[(axis + 2) % 3] = 0.5f;
        const glm::vec3 c = 0.5f * n;
        AddQuad(m, {c - u - v, n}, {c + u - v, n}, {c + u + v, n}, {c - u + v, n});
      }
    return m;
  } else if (name == "sphere") {
    p.Arc({0.0f, 0.0f}, 0.5f, -90.0f, 90.0f, 6);
  } else if (name == "cylinder") {
    p.Flat({0.0f, -1.0f}, {0.5f, -1.0f});
    p.Flat({0.5f, -1.0f}, {0.5f, 1.0f});
    p.Flat({0.5f, 1.0f}, {0.0f, 1.0f});
  } else if (name == "capsule") {
    p.Arc({0.0f, -0.5f}, 0.5f, -90.0f, 0.0f, 3);
    p.Arc({0.0f, 0.5f}, 0.5f, 0.0f, 90.0f, 3);
  } else if (name == "hexPrism" || name == "nut") {
    const float h = name == "nut" ? 0.15f : 0.1f;
    p.Flat({0.0f, -h}, {0.5f, -h}, Outline::Hex);
    p.Flat({0.5f, -h}, {0.5f, h}, Outline::Hex);
    p.Flat({0.5f, h}, {0.0f, h}, Outline::Hex);
    segments = 6;
  } else if (name == "bolt") {
    p.Flat({0.0f, 0.0f}, {0.3f, 0.0f});
    p.Flat({0.3f, 0.0f}, {0.3f, 0.12f});
    p.Flat({0.3f, 0.12f}, {0.13f, 0.12f});
    p.Flat({0.13f, 0.12f}, {0.13f, 1.9f});
    p.Flat({0.13f, 1.9f}, {0.0f, 2.0f});
  } else {
    return Build(name);
  }
  Lathe(m, p, segments);
  return m;
}

}  // namespace

MeshData BuildMesh(std::string_view name) {
  return Weld(Build(name));
}

MeshData BuildShadowMesh(std::string_view name) {
  return Weld(BuildCoarse(name));
}

MeshData BuildMarkedMesh(std::string_view name) {
  if (name == "nut") return Weld(NutCapped());
  return {};
}

}  // namespace pieces::gl
