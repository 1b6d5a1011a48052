// Building hex blast scenes in a World for the scenario tests: cells with their stacks,
// the level's managers and UI, a camera looking down on the board, recorded sounds and
// effects, and taps on cells.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"
#include "game/register_games.h"
#include "game/shell/sound_manager.h"

namespace pieces::test {

// One step is 1/120 s, so a 0.1 s delay spans 12 steps and a 0.5 s delay spans 60. The tests
// subtract one kDt from a delay to stop on the frame just before something is due.
inline constexpr double kDt = 1.0 / 120.0;

// A piece of a stack: its colour and its kind.
struct Piece {
  // Not owned here: a material made by Colour belongs to the HexBlastWorld that made it.
  Material* material;
  std::string kind;
};

// A source with a single scene that ignores the index and hands the new scene to build. The
// callback must be set before a load, because calling an empty std::function throws.
class BuildSource final : public SceneSource {
 public:
  std::function<void(Scene&)> build;
  int SceneCount() const override { return 1; }
  std::string SceneName(int) const override { return "hexblast test"; }
  bool Build(int, Scene& scene) override {
    build(scene);
    return true;
  }
};

// Owns the world and the materials and clips its scenes point to. A test makes one, calls Load
// with a callback that places cells or a level, then moves time on with Step, Advance or StepUntil
// and reads the results. The scene callback captures this, so the object must stay where it was
// made.
class HexBlastWorld {
 public:
  HexBlastWorld() {
    RegisterGameComponents();
    auto audio = std::make_unique<RecordingAudio>();
    // The plain pointer has to be taken before the move, which leaves audio empty; SoundTimes
    // reads the recording through it. The effects recorder below is handled the same way for
    // EffectTimes.
    audio_ = audio.get();
    world.SetAudio(std::move(audio));
    auto fx = std::make_unique<RecordingFx>();
    fx_ = fx.get();
    world.SetFx(std::move(fx));
    // A fixed seed makes draws from the world's generator repeat from run to run.
    world.random().Seed(7);
    red = Colour("Red", {0.9f, 0.2f, 0.2f, 1.0f});
    blue = Colour("Blue", {0.2f, 0.3f, 0.9f, 1.0f});
    green = Colour("Green", {0.2f, 0.8f, 0.3f, 1.0f});
    yellow = Colour("Yellow", {0.95f, 0.85f, 0.2f, 1.0f});
  }

  Material* Colour(const std::string& name, Color c) {
    // Each material has its own allocation, so the returned pointer stays valid when the vector
    // grows. Storing Material by value would leave red dangling once a later colour forced a
    // reallocation.
    materials_.push_back(std::make_unique<Material>(name, c));
    return materials_.back().get();
  }

  // Builds the scene with build and makes it active: every creation step runs after the
  // whole scene exists, as for a loaded scene.
  void Load(std::function<void(Scene&)> build) {
    // The camera and the sound table go in ahead of the caller's objects, so each test scene has
    // both without asking for them.
    source_.build = [this, build = std::move(build)](Scene& scene) {
      scene_ = &scene;
      AddCamera(scene);
      AddAudio(scene);
      build(scene);
    };
    world.SetSceneSource(&source_);
    world.LoadSceneNow(0);
  }

  // A cell at pos with pieces from the bottom up and slots slots 0.2 apart.
  GameObject* Cell(Scene& scene, glm::vec3 pos, const std::vector<Piece>& pieces, int slots = 16,
                   const std::string& name = "Cell", Transform* parent = nullptr) {
    GameObject* cell = scene.CreateGameObject(name, parent);
    cell->tag = "Selectable";
    // Sets the world position, so pos means the same place whatever parent was given.
    cell->transform().SetPosition(pos);
    auto* stack = cell->AddComponent<HexaTiles>();
    auto* tile = cell->AddComponent<HexaTile>();
    // A sphere of 0.8 and a collider of radius 0.3 meet when their centres are at most 1.1 apart.
    // Cells 1 apart therefore touch, while diagonal ones (about 1.41) and those 2 apart do not.
    // Changing either radius or the spacing used by the tests changes which cells are neighbours.
    tile->sphereRadius = 0.8f;
    tile->tileParent = &cell->transform();
    auto* collider = cell->AddComponent<SphereCollider>();
    collider->radius = 0.3f;
    // Slot k and piece k get the same local height, 0.2 * k, so the pieces start out in their
    // slots: the third of each is at 0.4. The number of slots does not follow the number of
    // pieces; pieces beyond the last slot are still created.
    GameObject* slotParent = scene.CreateGameObject("Slots", &cell->transform());
    for (int k = 0; k < slots; ++k)
      scene.CreateGameObject("Slot " + std::to_string(k), &slotParent->transform())
          ->transform()
          .SetLocalPosition({0.0f, 0.2f * static_cast<float>(k), 0.0f});
    stack->stackPosParent = &slotParent->transform();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      GameObject* piece = scene.CreateGameObject("Piece " + std::to_string(k), &cell->transform());
      piece->transform().SetLocalPosition({0.0f, 0.2f * static_cast<float>(k), 0.0f});
      auto* renderer = piece->AddComponent<MeshRenderer>();
      renderer->mesh = Mesh::Builtin("hexPrism");
      renderer->sharedMaterial = pieces[k].material;
      piece->AddComponent<Tiles>()->tileName = pieces[k].kind;
      // Added from the bottom up, so tiles.back() is the top piece; the tests recolour a stack
      // through it.
      stack->tiles.emplace_back(piece);
    }
    return cell;
  }

  static std::vector<Piece> Pieces(Material* m, const std::string& kind, int n) {
    // Zero gives an empty stack. A negative n would turn into a huge size in the cast, so n must
    // not be below zero.
    return std::vector<Piece>(static_cast<std::size_t>(n), Piece{m, kind});
  }

  // A cell template in the assets scene (never runs; copies are active).
  GameObject* CellTemplate(const std::string& name, const std::vector<Piece>& pieces) {
    GameObject* t = Cell(world.assets(), {0, 0, 0}, pieces, 16, name);
    t->SetActive(false);
    t->instanceActive = true;
    HexaTile* tile = t->GetComponent<HexaTile>();
    // The first template creates the icon and later ones share it through iconTemplate_.
    tile->boltImage = iconTemplate_ ? iconTemplate_ : MakeIconTemplate();
    return t;
  }

  GameObject* MakeIconTemplate() {
    GameObject* icon = world.assets().CreateGameObject("Bolt Icon");
    icon->AddComponent<RectTransform>()->sizeDelta = {40.0f, 40.0f};
    icon->AddComponent<Image>();
    icon->SetActive(false);
    icon->instanceActive = true;
    // A direct call replaces the cached icon for later cell templates; those made earlier keep the
    // one they were given.
    iconTemplate_ = icon;
    return icon;
  }

  // The level: GameManagerBlast with its UI, TapManager and BlastSpawnner (spawn points
  // under "Grid", cells under "Cells"). Fields are set by configure before any step runs.
  struct Level {
    GameManagerBlast* manager = nullptr;
    TapManager* taps = nullptr;
    BlastSpawnner* spawner = nullptr;
    Transform* grid = nullptr;
    Transform* cells = nullptr;
    GameObject* winPanel = nullptr;
    GameObject* opening = nullptr;
    GameObject* counter = nullptr;
    Transform* target = nullptr;
  };
  // With spawnerFirst the components on "Managers" are added as manager, spawner, taps; otherwise
  // as manager, taps, spawner. Nothing else in the level depends on the flag except that the
  // spawner then also precedes the grid objects.
  Level AddLevel(Scene& scene, int maxCount, int moveCount, bool spawnerFirst = false) {
    Level level;
    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto text = [&](const std::string& name, Transform* parent) {
      GameObject* o = scene.CreateGameObject(name, parent);
      o->AddComponent<RectTransform>();
      return o->AddComponent<Text>();
    };
    auto panel = [&](const std::string& name, float alpha) {
      GameObject* o = scene.CreateGameObject(name, &canvas->transform());
      o->AddComponent<RectTransform>();
      o->AddComponent<CanvasGroup>()->alpha = alpha;
      return o;
    };
    // The opening and win panels start both transparent and inactive, while the counter panel is
    // transparent but active.
    level.opening = panel("StartPanel", 0.0f);
    level.opening->SetActive(false);
    level.counter = panel("CounterPanel", 0.0f);
    level.winPanel = panel("WinPanel", 0.0f);
    level.winPanel->SetActive(false);
    GameObject* bar = scene.CreateGameObject("Progress", &level.counter->transform());
    auto* barRect = bar->AddComponent<RectTransform>();
    barRect->anchoredPosition = {0.0f, 300.0f};
    bar->AddComponent<Slider>();
    GameObject* target = scene.CreateGameObject("MultiColorPos", &bar->transform());
    target->AddComponent<RectTransform>();
    level.target = &target->transform();
    GameObject* left = scene.CreateGameObject("LeftBar", &canvas->transform());
    left->AddComponent<RectTransform>()->anchoredPosition = {-200.0f, 0.0f};
    GameObject* right = scene.CreateGameObject("RightBar", &canvas->transform());
    right->AddComponent<RectTransform>()->anchoredPosition = {200.0f, 0.0f};
    GameObject* effect = scene.CreateGameObject("StarEffect");
    effect->AddComponent<ParticleEffect>()->kind = ParticleKind::Star;

    GameObject* managers = scene.CreateGameObject("Managers");
    auto* m = managers->AddComponent<GameManagerBlast>();
    m->slider = bar->GetComponent<Slider>();
    m->currentCountText = text("Score", &level.counter->transform());
    m->moveText = text("Moves", &level.counter->transform());
    m->startCounterText = text("Goal", &level.opening->transform());
    m->maxCount = maxCount;
    m->moveCount = moveCount;
    m->canvas = &canvas->transform();
    m->multiColorPos = &target->transform();
    m->starEffect = effect->GetComponent<ParticleEffect>();
    m->winPanel = level.winPanel;
    m->startingObj = level.opening;
    m->counterObj = level.counter;
    m->leftSideBar = left->GetComponent<RectTransform>();
    m->rightSideBar = right->GetComponent<RectTransform>();
    level.manager = m;
    if (spawnerFirst) level.spawner = managers->AddComponent<BlastSpawnner>();
    level.taps = managers->AddComponent<TapManager>();
    level.grid = &scene.CreateGameObject("Grid")->transform();
    level.cells = &scene.CreateGameObject("Cells")->transform();
    if (!spawnerFirst) level.spawner = managers->AddComponent<BlastSpawnner>();
    // Set after the component is added in either order, which works because no creation step runs
    // until the whole scene has been built.
    level.spawner->gridParent = level.grid;
    level.spawner->spawnTileParent = level.cells;
    return level;
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Step(kDt);
  }
  // Steps until seconds have passed since now.
  void Advance(double seconds) {
    // The margin absorbs rounding in the summed steps. For 0.1 s, twelve steps may add up to
    // slightly less than 0.1, and without it a thirteenth would run. Times between steps round up:
    // 0.01 s takes two steps. Zero takes none.
    const double until = world.time() + seconds - 1e-6;
    while (world.time() < until) world.Step(kDt);
  }
  // Steps until pred holds; false after limit seconds.
  bool StepUntil(const std::function<bool()>& pred, double limit = 10.0) {
    // The limit is in world time, not real time. pred is first tested after a step, so a condition
    // that already holds still costs one frame.
    const double until = world.time() + limit;
    while (world.time() < until) {
      world.Step(kDt);
      if (pred()) return true;
    }
    return false;
  }

  glm::vec2 ScreenOf(const GameObject& object) const {
    // Needs a loaded scene, since the camera is added by Load and its pointer is used unchecked.
    // The conversion to vec2 drops the depth.
    return glm::vec2(Camera::Main(world)->WorldToScreenPoint(object.transform().Position()));
  }
  // Only queues the event, so a Step has to follow; Tap does that itself.
  void Press(glm::vec2 p) { world.input().QueuePointerDown(p); }
  void Release(glm::vec2 p) { world.input().QueuePointerUp(p); }
  // A press and a release on the object in one frame.
  void Tap(const GameObject& object) {
    const glm::vec2 p = ScreenOf(object);
    Press(p);
    Release(p);
    Step();
  }

  // Times of the sounds played under name.
  std::vector<double> SoundTimes(const std::string& name) const {
    std::vector<double> times;
    // Matches the label, such as "ItemPick", not the clip name "ItemPick.wav". Times come in the
    // order of recording, and the list is empty if the sound was not played.
    for (const PlayedSound& s : audio_->played)
      if (s.label == name) times.push_back(s.time);
    return times;
  }
  std::vector<double> EffectTimes() const {
    std::vector<double> times;
    // Not filtered by kind: every recorded effect counts.
    for (const PlayedEffect& e : fx_->played) times.push_back(e.time);
    return times;
  }

  World world;
  Material* red;
  Material* blue;
  Material* green;
  Material* yellow;

 private:
  void AddCamera(Scene& scene) {
    GameObject* camera = scene.CreateGameObject("Main Camera");
    camera->tag = "MainCamera";
    camera->transform().SetPosition({0.0f, 20.0f, 0.0f});
    // Pitched 90 degrees to look straight down. With the parallel projection set below, points
    // that differ only in height share one screen position, so a tap aimed at a cell also lies
    // over its stack.
    camera->transform().SetEulerAngles({90.0f, 0.0f, 0.0f});
    auto* c = camera->AddComponent<Camera>();
    c->orthographic = true;
    c->orthographicSize = 6.0f;
  }
  void AddAudio(Scene& scene) {
    auto* table = scene.CreateGameObject("AudioManager")->AddComponent<AudioManager>();
    // Gives each named sound a row with its own clip, so none is silent for want of an entry. The
    // cast from the index relies on the enum values running from 0 in the order of names.
    for (std::size_t i = 0; i < EnumNames<SoundManager::Sound>::names.size(); ++i) {
      const std::string name(EnumNames<SoundManager::Sound>::names[i]);
      clips_.push_back(std::make_unique<AudioClip>(name + ".wav", name + ".wav"));
      table->soundAudioClipArray.push_back(
          {static_cast<SoundManager::Sound>(i), clips_.back().get()});
    }
  }

  BuildSource source_;
  Scene* scene_ = nullptr;
  RecordingAudio* audio_ = nullptr;
  RecordingFx* fx_ = nullptr;
  GameObject* iconTemplate_ = nullptr;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::unique_ptr<AudioClip>> clips_;
};

// The objects of a group, for comparisons.
inline std::vector<const GameObject*> Objects(const std::vector<Ref<GameObject>>& list) {
  // Keeps order and duplicates, so comparisons check the order in which a group grew too: {b, c}
  // does not equal {c, b}.
  std::vector<const GameObject*> out;
  for (const Ref<GameObject>& r : list) out.push_back(r.Get());
  return out;
}

}  // namespace pieces::test
