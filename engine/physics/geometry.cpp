#include "engine/physics/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace pieces::physics::detail {

Aabb Bounds(const ShapeData& shape) {
  switch (shape.kind) {
    case Kind::kBox: {
      // Extent along world axis i: sum over the box axes of |axis_j[i]| * halfExtent_j.
      const glm::mat3& m = shape.axes;
      const glm::vec3 h = shape.p1;
      const glm::vec3 e = glm::abs(m[0]) * h.x + glm::abs(m[1]) * h.y + glm::abs(m[2]) * h.z;
      return {shape.p0 - e, shape.p0 + e};
    }
    case Kind::kSphere:
      return {shape.p0 - glm::vec3(shape.radius), shape.p0 + glm::vec3(shape.radius)};
    case Kind::kCapsule:
      return {glm::min(shape.p0, shape.p1) - glm::vec3(shape.radius),
              glm::max(shape.p0, shape.p1) + glm::vec3(shape.radius)};
  }
  return {};
}

Ray MakeRay(glm::vec3 origin, glm::vec3 unitDir) {
  Ray ray;
  ray.origin = origin;
  ray.dir = unitDir;
  for (int i = 0; i < 3; ++i) {
    // Components below 1e-20 would overflow a float reciprocal once multiplied by a
    // coordinate; 1e20 is "parallel to this slab" for any sensible world size.
    const float d = unitDir[i];
    ray.inv[i] = std::fabs(d) < 1e-20f ? std::copysign(1e20f, d) : 1.0f / d;
  }
  return ray;
}

namespace {

// Entry into a sphere from outside; false if the origin is inside or on the sphere.
bool RaySphere(const Ray& ray, glm::vec3 center, float radius, float& t) {
  const glm::vec3 m = ray.origin - center;
  const float r2 = radius * radius;
  if (glm::dot(m, m) <= r2) return false;
  const float b = glm::dot(m, ray.dir);
  if (b >= 0.0f) return false;  // outside and not moving towards the centre
  // Measure the miss distance at the point of closest approach rather than through the
  // textbook discriminant, which cancels badly far from the sphere.
  const glm::vec3 q = m - b * ray.dir;
  const float h = r2 - glm::dot(q, q);
  if (h < 0.0f) return false;
  t = -b - std::sqrt(h);
  return t > 0.0f;
}

bool RayCapsule(const Ray& ray, glm::vec3 a, glm::vec3 b, float radius, float& t) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 <= 1e-12f) return RaySphere(ray, 0.5f * (a + b), radius, t);
  const glm::vec3 w = ray.origin - a;
  const float r2 = radius * radius;
  {
    const float s = std::clamp(glm::dot(w, ab) / len2, 0.0f, 1.0f);
    const glm::vec3 off = w - s * ab;
    if (glm::dot(off, off) <= r2) return false;  // starts inside
  }
  // The origin is outside the capsule, hence outside the cylinder part and both cap spheres;
  // the first entry into the union is the earliest entry into any of them.
  float best = std::numeric_limits<float>::infinity();
  const float len = std::sqrt(len2);
  const glm::vec3 u = ab / len;
  const float du = glm::dot(ray.dir, u);
  const glm::vec3 dp = ray.dir - du * u;  // direction across the axis
  const float a2 = glm::dot(dp, dp);
  if (a2 > 1e-12f) {
    const float wu = glm::dot(w, u);
    const glm::vec3 wp = w - wu * u;
    // Closest approach to the axis line first, then step back by the half chord.
    const float t0 = -glm::dot(wp, dp) / a2;
    const glm::vec3 q = wp + t0 * dp;
    const float h = r2 - glm::dot(q, q);
    if (h >= 0.0f) {
      const float tc = t0 - std::sqrt(h / a2);
      const float s = wu + tc * du;
      if (tc > 0.0f && s >= 0.0f && s <= len) best = tc;
    }
  }
  float tcap = 0.0f;
  if (RaySphere(ray, a, radius, tcap)) best = std::min(best, tcap);
  if (RaySphere(ray, b, radius, tcap)) best = std::min(best, tcap);
  t = best;
  return best < std::numeric_limits<float>::infinity();
}

bool RayBox(const Ray& ray, const ShapeData& box, float maxT, float& t) {
  const glm::mat3 rt = glm::transpose(box.axes);
  const glm::vec3 o = rt * (ray.origin - box.p0);
  const glm::vec3 d = rt * ray.dir;
  float enter = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    const float h = box.p1[i];
    if (d[i] == 0.0f) {
      // Parallel to this slab: inside it for every t or for none. Handled apart because a
      // slab test would compute 0 * infinity for rays in the plane of a face (flat boxes).
      if (o[i] < -h || o[i] > h) return false;
      continue;
    }
    const float inv = 1.0f / d[i];
    const float t1 = (-h - o[i]) * inv;
    const float t2 = (h - o[i]) * inv;
    enter = std::max(enter, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  // enter <= 0 <= exit means the origin is inside or on the box.
  if (enter <= 0.0f || enter > exit || enter > maxT) return false;
  t = enter;
  return true;
}

}  // namespace

bool RayShape(const Ray& ray, const ShapeData& shape, float maxT, float& t) {
  float hit = 0.0f;
  bool ok = false;
  switch (shape.kind) {
    case Kind::kBox:
      ok = RayBox(ray, shape, maxT, hit);
      break;
    case Kind::kSphere:
      ok = RaySphere(ray, shape.p0, shape.radius, hit);
      break;
    case Kind::kCapsule:
      ok = RayCapsule(ray, shape.p0, shape.p1, shape.radius, hit);
      break;
  }
  if (!ok || hit > maxT) return false;
  t = hit;
  return true;
}

bool SphereTouches(const ShapeData& shape, glm::vec3 center, float radius) {
  switch (shape.kind) {
    case Kind::kBox: {
      const glm::vec3 local = glm::transpose(shape.axes) * (center - shape.p0);
      const glm::vec3 d = glm::abs(local) - shape.p1;
      const glm::vec3 out = glm::max(d, glm::vec3(0.0f));
      return glm::dot(out, out) <= radius * radius;
    }
    case Kind::kSphere: {
      const glm::vec3 d = center - shape.p0;
      const float r = radius + shape.radius;
      return glm::dot(d, d) <= r * r;
    }
    case Kind::kCapsule: {
      const glm::vec3 ab = shape.p1 - shape.p0;
      const glm::vec3 w = center - shape.p0;
      const float len2 = glm::dot(ab, ab);
      const float s = len2 > 0.0f ? std::clamp(glm::dot(w, ab) / len2, 0.0f, 1.0f) : 0.0f;
      const glm::vec3 d = w - s * ab;
      const float r = radius + shape.radius;
      return glm::dot(d, d) <= r * r;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Box casts
//
// Work in the frame of the moving box at its start, where it is the axis-aligned box
// [-h, h] and moves along r. The target is split into a core (point, segment or box) and a
// radius R. The box at travel t touches the target when the distance from the point t*r to
// K = core - box (the Minkowski difference) is at most R. The loop below is a GJK distance
// iteration on K whose query point advances along the ray whenever a support plane proves
// that the box is still more than R away (conservative advancement that never overshoots).
// It runs in double precision so that the tolerance can stay tight far from the origin.

namespace {

using glm::dmat3;
using glm::dvec3;

struct Core {
  Kind kind = Kind::kSphere;
  dvec3 c{0.0};     // point, box centre or segment end a
  dvec3 b{0.0};     // segment end b
  dvec3 half{0.0};  // box
  dmat3 axes{1.0};  // box axes in the moving box's frame
  dmat3 axesT{1.0};

  dvec3 Center() const { return kind == Kind::kCapsule ? 0.5 * (c + b) : c; }

  dvec3 Support(dvec3 u) const {
    switch (kind) {
      case Kind::kBox: {
        const dvec3 w = axesT * u;
        return c + axes * dvec3(w.x >= 0.0 ? half.x : -half.x, w.y >= 0.0 ? half.y : -half.y,
                                w.z >= 0.0 ? half.z : -half.z);
      }
      case Kind::kCapsule:
        return glm::dot(c, u) >= glm::dot(b, u) ? c : b;
      case Kind::kSphere:
        break;
    }
    return c;
  }
};

dvec3 SupportAabb(dvec3 h, dvec3 u) {
  return {u.x >= 0.0 ? h.x : -h.x, u.y >= 0.0 ? h.y : -h.y, u.z >= 0.0 ? h.z : -h.z};
}

struct Vertex {
  dvec3 k;  // s - b, a point of K
  dvec3 s;  // on the target core
  dvec3 b;  // on the moving box at its start
};

struct Simplex {
  Vertex v[4];
  double w[4] = {1.0, 0.0, 0.0, 0.0};
  int n = 0;
};

// The part of a simplex that supports the closest point to the origin, with weights.
struct Sub {
  int idx[4] = {0, 0, 0, 0};
  double w[4] = {0.0, 0.0, 0.0, 0.0};
  int n = 0;
};

Sub One(int i) {
  Sub s;
  s.idx[0] = i;
  s.w[0] = 1.0;
  s.n = 1;
  return s;
}

Sub Two(int i, double wi, int j, double wj) {
  Sub s;
  s.idx[0] = i;
  s.idx[1] = j;
  s.w[0] = wi;
  s.w[1] = wj;
  s.n = 2;
  return s;
}

dvec3 Combine(const Sub& sub, const dvec3* y) {
  dvec3 p(0.0);
  for (int m = 0; m < sub.n; ++m) p += sub.w[m] * y[sub.idx[m]];
  return p;
}

Sub ClosestOnSegment(const dvec3* y, int i, int j) {
  const dvec3 ab = y[j] - y[i];
  const double len2 = glm::dot(ab, ab);
  if (len2 <= 0.0) return One(i);
  const double t = -glm::dot(y[i], ab) / len2;
  if (t <= 0.0) return One(i);
  if (t >= 1.0) return One(j);
  return Two(i, 1.0 - t, j, t);
}

// Voronoi-region walk over the vertices, edges and face of triangle (i, j, k).
Sub ClosestOnTriangle(const dvec3* y, int i, int j, int k) {
  const dvec3& a = y[i];
  const dvec3& b = y[j];
  const dvec3& c = y[k];
  const dvec3 ab = b - a;
  const dvec3 ac = c - a;
  const double d1 = -glm::dot(ab, a);
  const double d2 = -glm::dot(ac, a);
  if (d1 <= 0.0 && d2 <= 0.0) return One(i);
  const double d3 = -glm::dot(ab, b);
  const double d4 = -glm::dot(ac, b);
  if (d3 >= 0.0 && d4 <= d3) return One(j);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double t = d1 - d3 > 0.0 ? d1 / (d1 - d3) : 0.0;
    return Two(i, 1.0 - t, j, t);
  }
  const double d5 = -glm::dot(ab, c);
  const double d6 = -glm::dot(ac, c);
  if (d6 >= 0.0 && d5 <= d6) return One(k);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double t = d2 - d6 > 0.0 ? d2 / (d2 - d6) : 0.0;
    return Two(i, 1.0 - t, k, t);
  }
  const double va = d3 * d6 - d5 * d4;
  const double e1 = d4 - d3;
  const double e2 = d5 - d6;
  if (va <= 0.0 && e1 >= 0.0 && e2 >= 0.0) {
    const double t = e1 + e2 > 0.0 ? e1 / (e1 + e2) : 0.0;
    return Two(j, 1.0 - t, k, t);
  }
  const double sum = va + vb + vc;
  if (!(sum > 1e-300)) {
    // Collinear points: the closest point lies on one of the edges.
    Sub best = ClosestOnSegment(y, i, j);
    double bestD = glm::dot(Combine(best, y), Combine(best, y));
    for (const Sub& cand : {ClosestOnSegment(y, j, k), ClosestOnSegment(y, i, k)}) {
      const dvec3 p = Combine(cand, y);
      if (glm::dot(p, p) < bestD) {
        bestD = glm::dot(p, p);
        best = cand;
      }
    }
    return best;
  }
  Sub s;
  s.idx[0] = i;
  s.idx[1] = j;
  s.idx[2] = k;
  s.w[0] = va / sum;
  s.w[1] = vb / sum;
  s.w[2] = vc / sum;
  s.n = 3;
  return s;
}

Sub ClosestOnTetrahedron(const dvec3* y) {
  // A face is a candidate when the origin lies strictly outside its plane. Flat tetrahedra
  // make every face a candidate.
  static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
  Sub best;
  double bestD = std::numeric_limits<double>::infinity();
  bool outside = false;
  for (const auto& f : kFaces) {
    const dvec3 n = glm::cross(y[f[1]] - y[f[0]], y[f[2]] - y[f[0]]);
    const double sideOrigin = -glm::dot(n, y[f[0]]);
    const double sideOpposite = glm::dot(n, y[f[3]] - y[f[0]]);
    const double scale = glm::dot(n, n);
    const bool flat = sideOpposite * sideOpposite <=
                      1e-24 * scale * glm::dot(y[f[3]] - y[f[0]], y[f[3]] - y[f[0]]);
    if (!flat && sideOrigin * sideOpposite >= 0.0) continue;
    outside = true;
    const Sub cand = ClosestOnTriangle(y, f[0], f[1], f[2]);
    const dvec3 p = Combine(cand, y);
    const double d = glm::dot(p, p);
    if (d < bestD) {
      bestD = d;
      best = cand;
    }
  }
  if (outside) return best;
  // Inside: barycentric weights from signed volumes.
  const dvec3 ab = y[1] - y[0];
  const dvec3 ac = y[2] - y[0];
  const dvec3 ad = y[3] - y[0];
  const dvec3 ao = -y[0];
  const double vol = glm::dot(ab, glm::cross(ac, ad));
  Sub s;
  s.n = 4;
  for (int m = 0; m < 4; ++m) s.idx[m] = m;
  s.w[1] = glm::dot(ao, glm::cross(ac, ad)) / vol;
  s.w[2] = glm::dot(ab, glm::cross(ao, ad)) / vol;
  s.w[3] = glm::dot(ab, glm::cross(ac, ao)) / vol;
  s.w[0] = 1.0 - s.w[1] - s.w[2] - s.w[3];
  return s;
}

// Replaces the simplex by its part closest to x; returns x minus that closest point.
dvec3 Reduce(Simplex& simplex, dvec3 x) {
  dvec3 y[4];
  for (int m = 0; m < simplex.n; ++m) y[m] = simplex.v[m].k - x;
  Sub sub;
  switch (simplex.n) {
    case 1:
      sub = One(0);
      break;
    case 2:
      sub = ClosestOnSegment(y, 0, 1);
      break;
    case 3:
      sub = ClosestOnTriangle(y, 0, 1, 2);
      break;
    default:
      sub = ClosestOnTetrahedron(y);
      break;
  }
  Simplex out;
  out.n = sub.n;
  for (int m = 0; m < sub.n; ++m) {
    out.v[m] = simplex.v[sub.idx[m]];
    out.w[m] = sub.w[m];
  }
  simplex = out;
  return -Combine(sub, y);
}

constexpr int kMaxIterations = 64;

}  // namespace

CastOutcome CastBox(const MovingBox& box, const ShapeData& shape, float maxT, float& t,
                    glm::vec3& point) {
  const dmat3 rt = glm::transpose(dmat3(box.axes));
  const dvec3 origin(box.center);
  const dvec3 h(box.halfExtents);
  const dvec3 r = rt * dvec3(box.dir);

  Core core;
  core.kind = shape.kind;
  core.c = rt * (dvec3(shape.p0) - origin);
  double radius = shape.radius;
  double size = glm::max(glm::max(h.x, h.y), h.z);
  switch (shape.kind) {
    case Kind::kBox:
      core.half = dvec3(shape.p1);
      core.axes = rt * dmat3(shape.axes);
      core.axesT = glm::transpose(core.axes);
      radius = 0.0;
      size = glm::max(size, glm::max(glm::max(core.half.x, core.half.y), core.half.z));
      break;
    case Kind::kCapsule:
      core.b = rt * (dvec3(shape.p1) - origin);
      size = glm::max(size, 0.5 * glm::length(core.b - core.c) + radius);
      break;
    case Kind::kSphere:
      size = glm::max(size, radius);
      break;
  }
  const double tol = 1e-5 * glm::max(1.0, size);
  const double limit = radius + tol;

  double lambda = 0.0;
  dvec3 x(0.0);
  bool advanced = false;
  Simplex simplex;
  simplex.n = 1;
  simplex.v[0].s = core.Center();
  simplex.v[0].b = dvec3(0.0);
  simplex.v[0].k = simplex.v[0].s;
  dvec3 v = x - simplex.v[0].k;

  bool contact = false;
  for (int iter = 0; iter < kMaxIterations && !contact; ++iter) {
    const double vv = glm::dot(v, v);
    if (vv <= limit * limit) {
      contact = true;
      break;
    }
    const double vlen = std::sqrt(vv);
    const dvec3 n = v / vlen;
    // The point of K furthest towards x: the core's extreme point along n minus the box's
    // extreme point against it.
    Vertex p;
    p.s = core.Support(n);
    p.b = SupportAabb(h, -n);
    p.k = p.s - p.b;
    const double lower = glm::dot(x - p.k, n);  // K lies at least this far from x
    bool moved = false;
    if (lower > radius) {
      const double closing = -glm::dot(r, n);
      if (closing <= 0.0) return CastOutcome::kMiss;
      lambda += (lower - radius) / closing;
      // Compared as reported: a cast limited to another shape's distance must still find a
      // shape met at that same distance, which then wins the tie if it was created first.
      if (static_cast<float>(lambda) > maxT) return CastOutcome::kMiss;
      x = lambda * r;
      advanced = true;
      moved = true;
    } else if (vlen - lower <= tol) {
      contact = true;  // the distance is known to within tol and is within tol of R
      break;
    }
    bool duplicate = false;
    for (int m = 0; m < simplex.n; ++m) {
      if (simplex.v[m].s == p.s && simplex.v[m].b == p.b) duplicate = true;
    }
    if (duplicate && !moved) {
      contact = true;  // no progress possible: converged
      break;
    }
    if (!duplicate) simplex.v[simplex.n++] = p;
    v = Reduce(simplex, x);
    if (simplex.n == 4) contact = true;  // x is inside K
  }
  if (!contact) {
    // Out of iterations: only happens for grazing contact, where the distance creeps
    // towards R; decide by the last estimate.
    if (glm::dot(v, v) > (radius + 10.0 * tol) * (radius + 10.0 * tol)) return CastOutcome::kMiss;
  }
  if (!advanced) return CastOutcome::kStartOverlap;

  dvec3 onCore(0.0);
  for (int m = 0; m < simplex.n; ++m) onCore += simplex.w[m] * simplex.v[m].s;
  const double vlen = glm::length(v);
  if (vlen > 0.0) onCore += v * (glm::min(radius, vlen) / vlen);
  t = static_cast<float>(lambda);
  point = glm::vec3(origin + dmat3(box.axes) * onCore);
  return CastOutcome::kHit;
}

}  // namespace pieces::physics::detail
