// A hex stack connect level built in code for the scenario tests and the benchmark: a board
// generator, the connect line and the level manager with their panels, a sound table, a
// camera looking straight down, and stack templates of one colour each. The pointer helpers
// press, drag and release over stacks by their screen points.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"
#include "game/hexstack/register_hexstack.h"
#include "game/shell/sound_manager.h"

namespace pieces::hexstack_test {

// Frame length shared by the stepping helpers: Frames(60) runs 60 steps of 1/120, half a second of
// stepping.
inline constexpr double kDt = 1.0 / 120.0;

// Recipe for one stack template. Pieces start on the lowest slots, so the defaults fill 3 of 24
// and leave 21 free above them.
struct StackKind {
  std::string name = "StackRed";
  Color color{0.9f, 0.2f, 0.2f, 1.0f};
  int pieces = 3;
  int slots = 24;
};

// Settings copied into the components while the scene is built; changing them after the level is
// constructed has no effect, because the level keeps its own copy.
struct LevelOptions {
  int gridSizeX = 3;
  int gridSizeY = 3;
  float gridScale = 1.0f;
  float spacingX = 0.2f;
  float spacingY = 0.2f;
  bool disableSpehereView = false;
  std::vector<StackKind> kinds{StackKind{}};
  int collectionSlots = 24;
  int maxUnlockCount = 30;
  int currentUnlockCount = 0;
  int moveCount = 5;
  // Seeds the world's random generator before the scene loads, so draws made from it during
  // loading repeat for the same options.
  std::uint64_t seed = 7;
};

// The slot spacing of the test stacks, along their up axis.
inline constexpr float kSlotStep = 0.1f;

// A scene source with a single scene. It ignores the index it is given, and build must be set
// before the first load, since calling an empty std::function throws.
class SceneFromFunction final : public SceneSource {
 public:
  std::function<void(Scene&)> build;
  int SceneCount() const override { return 1; }
  std::string SceneName(int) const override { return "hexstack"; }
  bool Build(int, Scene& scene) override {
    build(scene);
    return true;
  }
};

// The constructor leaves a loaded level, so a test can use the accessors and the pointer at once.
// The world holds the address of source_, and the build function captures this, so a level must
// stay where it was constructed.
class HexStackLevel {
 public:
  explicit HexStackLevel(LevelOptions options = {}) : options_(std::move(options)) {
    RegisterHexStackComponents();
    RegisterCommonComponents();
    world.screenSize = {1000.0f, 1000.0f};
    world.random().Seed(options_.seed);
    // The order matters: Build pairs these clips by index with its table of sounds.
    for (const char* name : {"ticket.wav", "food.wav", "pick.wav", "place.wav"})
      clips_.push_back(std::make_unique<AudioClip>(name, name));
    // Blue, unlike the default red kind, so a painted stack differs in colour from its neighbours.
    paint_ = std::make_unique<Material>("Paint", Color(0.1f, 0.3f, 0.9f, 1.0f));
    MakeTemplates();
    source_.build = [this](Scene& scene) { Build(scene); };
    world.SetSceneSource(&source_);
    // Loading comes last because it runs Build, which reads the templates and clips made above.
    world.LoadSceneNow(0);
  }

  World world;
  CaptureSink log;
  // Declared after the sink it refers to, so it is destroyed before that sink. It is in place
  // before the constructor body runs, and so before the scene loads.
  ScopedLogSink logScope{log};
  // Index 0 is the board marker; the stack kinds follow from index 1 in the order of the options,
  // so kinds[0] is templates[1].
  std::vector<GameObject*> templates;

  GridGenerator& grid() const { return *GridGenerator::Instance.Get(); }
  MatchingManager& matching() const { return *MatchingManager::Instance.Get(); }
  GameManagerHexStack& manager() const { return *GameManagerHexStack::Instance.Get(); }
  LineRenderer& line() const {
    return *world.scene().FindPath("Line")->GetComponent<LineRenderer>();
  }
  GameObject& object(const char* path) const { return *world.scene().FindPath(path); }
  // The cast is to a reference, so it throws std::bad_cast if the world's audio is not the
  // recording kind. The returned list is the live one, not a copy.
  std::vector<PlayedSound>& sounds() { return dynamic_cast<RecordingAudio&>(world.audio()).played; }
  std::vector<PlayedEffect>& effects() { return dynamic_cast<RecordingFx&>(world.fx()).played; }
  int SoundCount(std::string_view label) {
    int n = 0;
    for (const PlayedSound& s : sounds()) n += s.label == label;
    return n;
  }
  std::vector<double> SoundTimes(std::string_view label) {
    std::vector<double> times;
    for (const PlayedSound& s : sounds())
      if (s.label == label) times.push_back(s.time);
    return times;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kDt);
  }
  // Frames until the given game time (with the frame loop's tolerance).
  void RunUntil(double time) {
    while (world.time() < time - 1e-6) world.Step(kDt);
  }

  // The world position of a board place after the board is laid flat.
  glm::vec3 Place(int x, int y) const {
    // The board is centred on the origin and y runs along world z. With 3 cells of size 1 and gaps
    // of 0.2 the width is 1.2 * 3 - 0.2 = 3.4, so x = 0, 1, 2 lands at -1.7 + 0.5 = -1.2, then 0,
    // then 1.2.
    const float g = options_.gridScale;
    const float w = (g + options_.spacingX) * options_.gridSizeX - options_.spacingX;
    const float h = (g + options_.spacingY) * options_.gridSizeY - options_.spacingY;
    return {-w / 2 + g / 2 + (g + options_.spacingX) * x, 0.0f,
            -h / 2 + g / 2 + (g + options_.spacingY) * y};
  }
  // The newest active stack of the board standing at a place.
  GameObject* StackAt(int x, int y) const {
    const glm::vec3 p = Place(x, y);
    GameObject* found = nullptr;
    // The loop does not stop at a match, so the last entry standing here wins. Height counts in
    // the distance, so a stack lifted off the board plane is not found; with no match the result
    // is null.
    for (const Ref<GameObject>& s : grid().allTiles)
      if (s && s->activeInHierarchy() && glm::distance(s->transform().Position(), p) < 1e-3f)
        found = s.Get();
    return found;
  }
  // Dereferences without a check, so the stack must be non-null and carry HexaTiles; a null from
  // StackAt must be caught before this.
  static HexaTiles& Hexa(GameObject* stack) { return *stack->GetComponent<HexaTiles>(); }
  static int Pieces(GameObject* stack) { return static_cast<int>(Hexa(stack).tiles.size()); }
  // Keeps the first n pieces of a stack.
  void SetPieces(GameObject* stack, int n) {
    // Works on the stack's own list, removing from the back, where the highest pieces are. Each
    // object is destroyed while the list still refers to it. A stack that already has n pieces or
    // fewer is left alone, as nothing is ever added.
    auto& tiles = Hexa(stack).tiles;
    while (static_cast<int>(tiles.size()) > n) {
      world.DestroyImmediate(tiles.back().Get());
      tiles.pop_back();
    }
  }
  // Gives a stack another colour (the colour of a stack is that of its own renderer).
  void Paint(GameObject* stack) {
    // Only the stack's own renderer changes; its pieces keep their old material.
    stack->GetComponent<MeshRenderer>()->sharedMaterial = paint_.get();
  }

  // --- the pointer, over the screen point of a stack's top
  glm::vec2 ScreenOf(const GameObject* stack) const {
    // Projects the stack's origin. The camera looks straight down without perspective, so height
    // does not shift the point and the origin and the top share it. The depth is dropped.
    return glm::vec2(Camera::Main(world)->WorldToScreenPoint(stack->transform().Position()));
  }
  void Press(const GameObject* stack) { PressAt(ScreenOf(stack)); }
  void PressAt(glm::vec2 p) {
    // The event is queued first and then one frame is stepped, so each pointer action gets a frame
    // of its own and is not merged with the next.
    world.input().QueuePointerDown(p);
    world.Step(kDt);
  }
  void MoveTo(const GameObject* stack) { MoveAt(ScreenOf(stack)); }
  void MoveAt(glm::vec2 p) {
    world.input().QueuePointerMove(p);
    world.Step(kDt);
  }
  void Release() {
    // Lets go where the pointer already is, so the release adds no movement.
    world.input().QueuePointerUp(world.input().PointerPosition());
    world.Step(kDt);
  }
  // Presses on the first stack, drags over the others, one frame each, and releases.
  void DrawLine(const std::vector<GameObject*>& stacks) {
    // Needs at least one stack, since front() of an empty list is undefined. A line of n stacks
    // takes n + 1 frames, and each screen point is worked out just before its own event.
    Press(stacks.front());
    for (std::size_t i = 1; i < stacks.size(); ++i) MoveTo(stacks[i]);
    Release();
  }
  // A snapshot in the order of connection; later frames do not change the returned list.
  std::vector<GameObject*> Line() const {
    std::vector<GameObject*> line;
    for (const Ref<GameObject>& s : matching().connectedObjects) line.push_back(s.Get());
    return line;
  }

 private:
  void MakeTemplates() {
    // Templates are created among the world's assets rather than in the scene, so they exist
    // before Build runs and hands them to the generator.
    Scene& assets = world.assets();
    GameObject* marker = assets.CreateGameObject("Marker");
    marker->AddComponent<MeshRenderer>()->mesh = Mesh::Builtin("cube");
    templates.push_back(marker);
    for (const StackKind& kind : options_.kinds) {
      materials_.push_back(std::make_unique<Material>(kind.name, kind.color));
      // The renderers keep this raw pointer. It stays valid as materials_ grows, because the
      // vector moves only the owning pointers, not the materials.
      Material* material = materials_.back().get();
      GameObject* stack = assets.CreateGameObject(kind.name);
      // Must agree with the layer mask given to the matching manager in Build, which has only bit
      // 8 set.
      stack->SetLayer(8);
      auto* base = stack->AddComponent<MeshRenderer>();
      base->mesh = Mesh::Builtin("hexPrism");
      base->sharedMaterial = material;
      auto* box = stack->AddComponent<BoxCollider>();
      box->size = {1.0f, 0.4f, 1.0f};
      // With a height of 0.4 the centre at 0.2 puts the bottom of the box at the stack's origin.
      box->center = {0.0f, 0.2f, 0.0f};
      auto* hexa = stack->AddComponent<HexaTiles>();
      GameObject* slots = assets.CreateGameObject("Slots", &stack->transform());
      hexa->stackPosParent = &slots->transform();
      // Slots rise from 0.2 in steps of 0.1: slot 0 is at 0.2, slot 1 at 0.3 and slot 23 at 2.5.
      for (int k = 0; k < kind.slots; ++k)
        assets.CreateGameObject("Slot " + std::to_string(k), &slots->transform())
            ->transform()
            .SetLocalPosition({0.0f, 0.2f + kSlotStep * k, 0.0f});
      for (int k = 0; k < kind.pieces; ++k) {
        GameObject* piece =
            assets.CreateGameObject("Piece " + std::to_string(k), &stack->transform());
        // The same formula as for the slots, so piece k starts exactly at slot k, though it is a
        // child of the stack and not of the slot.
        piece->transform().SetLocalPosition({0.0f, 0.2f + kSlotStep * k, 0.0f});
        auto* r = piece->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Builtin("hexPrism");
        r->sharedMaterial = material;
        // Added from the bottom up, so the back of the list is the top piece.
        hexa->tiles.push_back(piece);
      }
      templates.push_back(stack);
    }
  }

  void Build(Scene& scene) {
    GameObject* camera = scene.CreateGameObject("Main Camera");
    camera->tag = "MainCamera";
    camera->transform().SetLocalPosition({0.0f, 20.0f, 0.0f});
    camera->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
    auto* cam = camera->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 10.0f;

    GameObject* audio = scene.CreateGameObject("Audio");
    auto* table = audio->AddComponent<AudioManager>();
    const SoundManager::Sound rows[] = {
        SoundManager::Sound::TicketPurchase, SoundManager::Sound::FoodPurchase,
        SoundManager::Sound::ItemPick, SoundManager::Sound::ItemPlace};
    // The bound must match both the rows above and the clips made in the constructor.
    for (std::size_t i = 0; i < 4; ++i)
      table->soundAudioClipArray.push_back({rows[i], clips_[i].get()});

    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Panels start fully transparent whether active or not, so an active panel still has alpha 0
    // until something raises it.
    const auto panel = [&](const char* name, bool active) {
      GameObject* p = scene.CreateGameObject(name, &canvas->transform());
      p->AddComponent<RectTransform>();
      p->AddComponent<CanvasGroup>()->alpha = 0.0f;
      p->SetActive(active);
      return p;
    };
    const auto text = [&](const char* name, GameObject* parent) {
      GameObject* t = scene.CreateGameObject(name, &parent->transform());
      t->AddComponent<RectTransform>();
      return t->AddComponent<Text>();
    };
    const auto bar = [&](const char* name, float x) {
      GameObject* b = scene.CreateGameObject(name, &canvas->transform());
      auto* r = b->AddComponent<RectTransform>();
      r->anchoredPosition.x = x;
      return r;
    };
    GameObject* opening = panel("Opening", false);
    GameObject* counter = panel("Counter", true);
    GameObject* completed = panel("Completed", false);

    GameObject* board = scene.CreateGameObject("Board");
    GameObject* stacks = scene.CreateGameObject("Stacks");
    auto* generator = board->AddComponent<GridGenerator>();
    generator->cubePrefab = templates[0];
    generator->gridSizeX = options_.gridSizeX;
    generator->gridSizeY = options_.gridSizeY;
    generator->gridScale = options_.gridScale;
    generator->yScales = 0.05f;
    generator->spacingX = options_.spacingX;
    generator->spacingY = options_.spacingY;
    // Starts at 1 to skip the marker, which serves as the board's cell prefab instead.
    for (std::size_t i = 1; i < templates.size(); ++i)
      generator->tilePrefabs.push_back(templates[i]);
    generator->disableSpehereView = options_.disableSpehereView;
    generator->tileParent = &stacks->transform();

    GameObject* lineObject = scene.CreateGameObject("Line");
    auto* line = lineObject->AddComponent<LineRenderer>();

    GameObject* collect = scene.CreateGameObject("Collect");
    std::vector<Ref<Transform>> collectionSlots;
    for (int k = 0; k < options_.collectionSlots; ++k) {
      GameObject* slot = scene.CreateGameObject("Slot " + std::to_string(k), &collect->transform());
      // A row behind the board: with 24 slots x runs from -4 to 2.9 at z = 6, while the default
      // board reaches only z = 1.7.
      slot->transform().SetLocalPosition({-4.0f + 0.3f * k, 0.0f, 6.0f});
      collectionSlots.push_back(&slot->transform());
    }

    GameObject* unlockObject = scene.CreateGameObject("UnlockObject");
    unlockObject->SetActive(false);
    GameObject* unlockImage = scene.CreateGameObject("UnlockImage");
    GameObject* lastCamera = scene.CreateGameObject("LastCamera");
    lastCamera->SetActive(false);
    GameObject* poof = scene.CreateGameObject("Poof");
    auto* effect = poof->AddComponent<ParticleEffect>();
    effect->kind = ParticleKind::Poof;

    GameObject* managers = scene.CreateGameObject("Managers");
    auto* matching = managers->AddComponent<MatchingManager>();
    // A bit mask, not a layer number: 1 << 8 selects the layer set on the stack templates.
    matching->objectLayer = 1 << 8;
    matching->lineRenderer = line;
    auto* level = managers->AddComponent<GameManagerHexStack>();
    level->stackPos = collectionSlots;
    level->counterText = text("CounterText", counter);
    level->moveCountTxt = text("MovesText", counter);
    level->startCounterText = text("GoalText", opening);
    level->maxUnlockCount = options_.maxUnlockCount;
    level->currentUnlockCount = options_.currentUnlockCount;
    level->moveCount = options_.moveCount;
    level->unlockObject = unlockObject;
    level->unlockImage = unlockImage;
    level->lastCamera = lastCamera;
    level->poofEffect = effect;
    level->startingObj = opening;
    level->counterObj = counter;
    // The bars start at mirrored offsets, each half the 1000-unit screen width from their anchor.
    level->leftSideBar = bar("LeftBar", -500.0f);
    level->rightSideBar = bar("RightBar", 500.0f);
    level->gameCompletedCanvas = completed;
  }

  LevelOptions options_;
  // Kept as a member because the world is given its address, not a copy.
  SceneFromFunction source_;
  std::vector<std::unique_ptr<Material>> materials_;
  std::unique_ptr<Material> paint_;
  std::vector<std::unique_ptr<AudioClip>> clips_;
};

}  // namespace pieces::hexstack_test
