/*
 * Implements a reflected component whose methods drive engine services and write to the log, so a
 * sim script can provoke trace lines on demand. Registration exposes the reflected fields and
 * operations by name, and scripts then reach them through dump and call. Update reports input on
 * its own, while Ping and Spawn act when invoked.
 */
#include "tests/data/probe.h"

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"

namespace pieces::test {

void Row::Reflect(TypeBuilder<Row>& t) {
  t.Field("label", &Row::label).Field("weight", &Row::weight).Field("thing", &Row::thing);
}

// Fault messages list fields and operations in this order, and the sim tests compare that text
// exactly, so adding, renaming or reordering an entry means updating them.
void Probe::Reflect(TypeBuilder<Probe>& t) {
  t.Field("count", &Probe::count)
      .Field("big", &Probe::big)
      .Field("speed", &Probe::speed)
      .Field("exact", &Probe::exact)
      .Field("flag", &Probe::flag)
      .Field("label", &Probe::label)
      .Field("v2", &Probe::v2)
      .Field("v3", &Probe::v3)
      .Field("v4", &Probe::v4)
      .Field("mood", &Probe::mood)
      .Field("numbers", &Probe::numbers)
      .Field("rows", &Probe::rows)
      .Field("target", &Probe::target)
      .Field("anchor", &Probe::anchor)
      .Field("renderer", &Probe::renderer)
      .Field("prefab", &Probe::prefab)
      .Field("prefabPart", &Probe::prefabPart)
      .Field("material", &Probe::material)
      .Field("mesh", &Probe::mesh)
      .Field("clip", &Probe::clip)
      .Field("font", &Probe::font)
      .Operation("Ping", &Probe::Ping)
      .Operation("Spawn", &Probe::Spawn);
}

void Probe::Awake() {
  Log::Info("Probe awake on " + gameObject().Path());
}

void Probe::Update() {
  const Input& input = world().input();
  const glm::vec2 p = input.PointerPosition();
  // The casts drop the fraction rather than round: a tap at 269.28 538.56 is logged as "269 538".
  const std::string at =
      std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
  if (input.PointerWentDown()) Log::Info("Probe saw a press at " + at);
  if (input.PointerWentUp()) Log::Info("Probe saw a release at " + at);
  if (input.KeyWentDown(Key::Space)) Log::Info("Probe saw Space");
}

void Probe::Ping() {
  Log::Info("Probe ping " + std::to_string(world().random().Range(0, 1000)));
  if (auto* source = gameObject().GetComponent<AudioSource>()) source->PlayOneShot(clip, "Ping");
  if (auto* effect = gameObject().GetComponent<ParticleEffect>()) effect->Play();
  // Reads, then writes back one more, so a stored 2 becomes 3.
  world().prefs().SetInt("pings", world().prefs().GetInt("pings") + 1);
  world().sdk().LevelStarted(LevelType::Regular, count, nullptr, "");
}

void Probe::Spawn() {
  // An empty prefab reference makes this a silent no-op.
  if (GameObject* original = prefab.Get()) world().Instantiate(*original);
}

void RegisterProbe() {
  ComponentRegistry::Register<Probe>("Probe");
}

}  // namespace pieces::test
