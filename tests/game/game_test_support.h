// Helpers for the game tests: a world with scenes built by functions, the recording
// backends, and builders for the objects a level scene holds.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/sdk/sdk.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/boltsort/input_manager_bolt.h"
#include "game/boltsort/nuts_and_bolts.h"
#include "game/register_games.h"
#include "game/shell/bolt_sort_game_manager.h"
#include "game/shell/sound_manager.h"

namespace pieces::test {

inline constexpr double kDt = 1.0 / 120.0;

// The smallest frame count k with k * dt >= seconds (with the 1e-6 s tolerance).
inline int ExpectedFrames(double seconds, double dt = kDt) {
  int k = 0;
  for (double t = 0.0; t < seconds - 1e-6; t += dt) ++k;
  return k;
}

// The scenes of a test build, each made by a function.
class TestScenes final : public SceneSource {
 public:
  std::vector<std::function<void(Scene&)>> builders;
  int SceneCount() const override { return static_cast<int>(builders.size()); }
  std::string SceneName(int index) const override { return "test" + std::to_string(index); }
  bool Build(int index, Scene& scene) override {
    builders[static_cast<std::size_t>(index)](scene);
    return true;
  }
};

// The nine palette materials, in palette order, and one clip per sound.
inline std::vector<Material*> Palette() {
  static const std::array<const char*, 9> names = {"blue",   "green", "grey", "orange", "pink",
                                                   "purple", "red",   "sky",  "yellow"};
  static std::vector<std::unique_ptr<Material>> owned;
  static std::vector<Material*> palette;
  if (palette.empty())
    for (std::size_t i = 0; i < names.size(); ++i) {
      owned.push_back(std::make_unique<Material>(names[i], Color(0.1f * float(i), 0, 0, 1)));
      palette.push_back(owned.back().get());
    }
  return palette;
}

inline AudioClip* Clip(SoundManager::Sound sound) {
  static std::vector<std::unique_ptr<AudioClip>> clips;
  if (clips.empty())
    for (std::string_view name : EnumNames<SoundManager::Sound>::names)
      clips.push_back(std::make_unique<AudioClip>(std::string(name) + ".wav", ""));
  return clips[static_cast<std::size_t>(sound)].get();
}

inline GameObject* MakePanel(Scene& scene, const std::string& name, Transform* parent) {
  GameObject* panel = scene.CreateGameObject(name, parent);
  panel->AddComponent<RectTransform>();
  panel->AddComponent<CanvasGroup>()->alpha = 0.0f;
  panel->SetActive(false);
  return panel;
}

// The level flow's objects: a canvas with the panels, bars and level text, the confetti,
// the manager, and a sound table with a row for every sound.
inline BoltSortGameManager* AddLevelShell(Scene& scene, bool withLoader = false) {
  GameObject* canvas = scene.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  Transform* ui = &canvas->transform();
  GameObject* left = scene.CreateGameObject("Left", ui);
  left->AddComponent<RectTransform>()->anchoredPosition = {-300.0f, 0.0f};
  GameObject* right = scene.CreateGameObject("Right", ui);
  right->AddComponent<RectTransform>()->anchoredPosition = {300.0f, 0.0f};
  GameObject* opening = scene.CreateGameObject("Opening", ui);
  GameObject* level = scene.CreateGameObject("Level", ui);
  Text* text = level->AddComponent<Text>();
  GameObject* confetti = scene.CreateGameObject("Confetti");
  auto* effect = confetti->AddComponent<ParticleEffect>();
  effect->kind = ParticleKind::Confetti;

  GameObject* object = scene.CreateGameObject("Manager");
  auto* manager = object->AddComponent<BoltSortGameManager>();
  manager->winPanel = MakePanel(scene, "Win", ui);
  manager->loosePanel = MakePanel(scene, "Lose", ui);
  manager->tutorialPanel = MakePanel(scene, "Tutorial", ui);
  manager->startingObj = opening;
  manager->leftSideBar = left->GetComponent<RectTransform>();
  manager->rightSideBar = right->GetComponent<RectTransform>();
  manager->confetti = effect;
  manager->levelText = text;
  if (withLoader) scene.CreateGameObject("Loader")->AddComponent<SceneLoader>();

  auto* audio = scene.CreateGameObject("Audio")->AddComponent<AudioManager>();
  for (std::size_t i = 0; i < EnumNames<SoundManager::Sound>::names.size(); ++i) {
    const auto sound = static_cast<SoundManager::Sound>(i);
    audio->soundAudioClipArray.push_back({sound, Clip(sound)});
  }
  return manager;
}

// A bolt sort board seen by a camera at (0, 0, -20) looking along +Z: loose nuts in a row
// at y -2 (1.5 apart), bolts at z 8 (the front one at x 0, the rest 3 apart), and six box
// places at y -8.
struct BoardLayout {
  std::vector<BoltInfo::BoltColor> bolts;
  std::vector<NutInfo::NutColor> nuts;
};

inline void AddBoard(Scene& scene, const BoardLayout& layout) {
  GameObject* camera = scene.CreateGameObject("Main Camera");
  camera->tag = "MainCamera";
  camera->AddComponent<Camera>();
  camera->transform().SetLocalPosition({0.0f, 0.0f, -20.0f});

  GameObject* blast = scene.CreateGameObject("Blast");
  auto* blastEffect = blast->AddComponent<ParticleEffect>();

  GameObject* bolts = scene.CreateGameObject("Bolts");
  for (std::size_t i = 0; i < layout.bolts.size(); ++i) {
    GameObject* bolt = scene.CreateGameObject("Bolt " + std::to_string(i), &bolts->transform());
    bolt->transform().SetLocalPosition({3.0f * float(i), 4.0f, 8.0f});
    GameObject* body = scene.CreateGameObject("Body", &bolt->transform());
    auto* renderer = body->AddComponent<MeshRenderer>();
    GameObject* places = scene.CreateGameObject("Places", &bolt->transform());
    auto* info = bolt->AddComponent<BoltInfo>();
    info->current_Mat = Palette();
    info->childRenderers = {renderer};
    info->boltColor = layout.bolts[i];
    for (int k = 0; k < 3; ++k) {
      GameObject* place = scene.CreateGameObject("P" + std::to_string(k), &places->transform());
      place->transform().SetLocalPosition({0.0f, -1.0f + 0.6f * float(k), 0.0f});
      info->nutPos.push_back(&place->transform());
    }
  }

  GameObject* heap = scene.CreateGameObject("Heap");
  for (std::size_t i = 0; i < layout.nuts.size(); ++i) {
    GameObject* nut = scene.CreateGameObject("Nut " + std::to_string(i), &heap->transform());
    nut->tag = "Selectable";
    nut->transform().SetLocalPosition({-4.5f + 1.5f * float(i % 7), -2.0f, 0.0f});
    nut->AddComponent<MeshRenderer>();
    nut->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
    auto* info = nut->AddComponent<NutInfo>();
    info->current_Mat = Palette();
    info->nutColor = layout.nuts[i];
  }

  GameObject* boxes = scene.CreateGameObject("Boxes");
  GameObject* game = scene.CreateGameObject("Game");
  auto* input = game->AddComponent<InputManagerBolt>();
  input->boltParent = &bolts->transform();
  input->blastEffect = blastEffect;
  for (int i = 0; i < 6; ++i) {
    GameObject* box = scene.CreateGameObject("Box " + std::to_string(i), &boxes->transform());
    box->transform().SetLocalPosition({-3.75f + 1.5f * float(i), -8.0f, 0.0f});
    input->boxPos.push_back(&box->transform());
  }
}

// A world whose scenes come from test functions, with its log captured.
class GameWorldTest : public ::testing::Test {
 protected:
  GameWorldTest() {
    RegisterGameComponents();
    world.SetSceneSource(&scenes);
    world.random().Seed(7);
  }

  void AddScene(std::function<void(Scene&)> build) { scenes.builders.push_back(std::move(build)); }
  // n level scenes, each with the level flow.
  void AddLevelScenes(int n) {
    for (int i = 0; i < n; ++i) AddScene([i](Scene& s) { AddLevelShell(s, i == 0); });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kDt);
  }
  // Runs frames until pred holds; the frames run, or -1 when limit frames did not do.
  template <class Pred>
  int StepUntil(Pred pred, int limit = 10000) {
    for (int i = 1; i <= limit; ++i) {
      world.Step(kDt);
      if (pred()) return i;
    }
    return -1;
  }
  // Runs frames until the given game time since now has passed (with the 1e-6 s tolerance).
  void Run(double seconds) {
    const double end = world.time() + seconds;
    while (world.time() < end - 1e-6) world.Step(kDt);
  }
  GameObject* Find(std::string_view path) const { return world.scene().FindPath(path); }
  template <class T>
  T* Get(std::string_view path) const {
    GameObject* object = Find(path);
    return object ? object->GetComponent<T>() : nullptr;
  }
  float Alpha(std::string_view path) const { return Get<CanvasGroup>(path)->alpha; }

  // A press and release over the object's position, in one frame.
  void Tap(std::string_view path) { Tap(Find(path)->transform()); }
  void Tap(const Transform& target) {
    const glm::vec3 p = Camera::Main(world)->WorldToScreenPoint(target.Position());
    world.input().QueuePointerDown({p.x, p.y});
    world.input().QueuePointerUp({p.x, p.y});
    world.Step(kDt);
  }

  RecordingAudio& audio() { return static_cast<RecordingAudio&>(world.audio()); }
  RecordingFx& fx() { return static_cast<RecordingFx&>(world.fx()); }
  LocalSdk& sdk() { return static_cast<LocalSdk&>(world.sdk()); }
  std::vector<std::string> SdkCalls() {
    std::vector<std::string> calls;
    for (const SdkCall& c : sdk().calls())
      calls.push_back(c.call.rfind("level", 0) == 0 ? c.call + " " + std::to_string(c.level)
                                                    : c.call);
    return calls;
  }
  std::vector<std::string> Sounds() {
    std::vector<std::string> labels;
    for (const PlayedSound& s : audio().played) labels.push_back(s.label);
    return labels;
  }

  CaptureSink log;
  ScopedLogSink logSink{log};
  World world;
  TestScenes scenes;
};

}  // namespace pieces::test
