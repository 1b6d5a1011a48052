#include "engine/render/assets.h"

namespace pieces {

namespace {
// Sizes chosen so a unit object fills about one unit: most shapes span -0.5..0.5.
const Mesh kMeshes[] = {
    {"cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"cylinder", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
    {"capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
    // A hex prism with its flat faces up and down: corners at radius 0.5 on X.
    {"hexPrism", {-0.5f, -0.1f, -0.4330127f}, {0.5f, 0.1f, 0.4330127f}},
    {"nut", {-0.5f, -0.15f, -0.4330127f}, {0.5f, 0.15f, 0.4330127f}},
    {"bolt", {-0.3f, 0.0f, -0.3f}, {0.3f, 2.0f, 0.3f}},
    {"quad", {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
    {"plane", {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
};
const char* const kNames[] = {"cube", "sphere", "cylinder", "capsule", "hexPrism",
                              "nut",  "bolt",   "quad",     "plane",   nullptr};
}  // namespace

const Mesh* Mesh::Builtin(std::string_view name) {
  for (const Mesh& m : kMeshes)
    if (m.name == name) return &m;
  return nullptr;
}

const char* const* Mesh::BuiltinNames() {
  return kNames;
}

}  // namespace pieces
