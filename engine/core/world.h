// The world runs the frame loop over the active scene. One frame (Step) runs, in order:
//   1. input of the frame made current;
//   2. Start of every component that has not started yet, in creation order;
//   3. UI pointer events (buttons), then Update of every active component, in creation order;
//   4. routines whose wait is over resume, in the order they were started;
//   5. tweens advance, in creation order; completion actions run as each completes;
//   6. LateUpdate;
//   7. end of frame: deferred destroys; a requested scene load replaces the scene.
// Rendering, done by frontends, follows. While the world is paused (SetPaused), steps 2, 3
// and 6 run only for components that run while paused, and steps 4 and 5 do not run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/time/random.h"
#include "engine/time/routine.h"

namespace pieces {

class TweenSystem;
class Prefs;
class PublisherSdk;
class AudioBackend;
class Camera;
class FxBackend;
class HapticsBackend;
class Physics;
class UiSystem;

// Where the scenes of the build come from (the content loader, or a test).
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual int SceneCount() const = 0;
  virtual std::string SceneName(int index) const = 0;
  // Creates the scene's objects without running any step of them; false, with the
  // problems logged, when the scene cannot be built (the scene is then discarded).
  virtual bool Build(int index, Scene& scene) = 0;
};

// An asynchronous scene load: done at the start of a later frame, replaced at its end.
struct AsyncOperation {
  int sceneIndex = 0;
  bool isDone = false;
  float progress = 0.0f;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world most recently created and still alive (nullptr when there is none), whatever
  // order worlds are destroyed in. Code outside engine/core does not use it: it reaches its
  // world through the component it runs in or a handle to one (docs/architecture.md).
  static World* Current();

  // --- frame loop
  void Step(double dt);
  double time() const { return time_; }
  double deltaTime() const { return deltaTime_; }
  std::uint64_t frameCount() const { return frame_; }
  int targetFrameRate = -1;
  // The player's settings that the engine applies: with sound off no clip is played
  // (AudioSource::PlayOneShot), with vibration off no haptic pulse is asked for
  // (PlayHaptic). The game sets them from its stored settings.
  bool soundOn = true;
  bool vibrationOn = true;

  // --- pause
  // While paused the level stands still: its routines do not resume, its tweens do not
  // advance, and only components that RunsWhilePaused() get Start, Update and LateUpdate
  // (the menu over the level). UI buttons still take clicks, and time() still advances,
  // so the sim's waits and the trace go on. A change takes effect from the next frame: a
  // frame runs the level in full or not at all. Replacing the scene ends a pause.
  void SetPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  // The level's own clock: the sum of the durations of the frames that were not paused.
  // Routines wait on it and tweens advance with it.
  double levelTime() const { return levelTime_; }
  glm::vec2 screenSize{390.0f, 844.0f};

  // --- subsystems
  Scene& scene() const { return *scene_; }
  // Templates live here: never updated, never replaced by a scene load.
  Scene& assets() const { return *assets_; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  RoutineScheduler& routines() { return routines_; }
  TweenSystem& tweens() { return *tweens_; }
  Physics& physics() { return *physics_; }
  UiSystem& ui() { return *ui_; }
  Prefs& prefs() { return *prefs_; }
  const Prefs& prefs() const { return *prefs_; }
  PublisherSdk& sdk() { return *sdk_; }
  AudioBackend& audio() { return *audio_; }
  FxBackend& fx() { return *fx_; }
  HapticsBackend& haptics() { return *haptics_; }
  // The world keeps these; the defaults are in-memory and recording ones.
  void SetPrefs(std::unique_ptr<Prefs> prefs);
  void SetSdk(std::unique_ptr<PublisherSdk> sdk);
  void SetAudio(std::unique_ptr<AudioBackend> audio);
  void SetFx(std::unique_ptr<FxBackend> fx);
  void SetHaptics(std::unique_ptr<HapticsBackend> haptics);

  // --- scenes
  void SetSceneSource(SceneSource* source) { source_ = source; }
  int ActiveSceneIndex() const { return scene_->buildIndex(); }
  int SceneCount() const;
  // The name of a scene of the build list ("bolt01"); empty outside it.
  std::string SceneName(int index) const;
  // Replaces the scene at the end of the frame.
  void LoadScene(int index);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int index);
  // Builds scene index and makes it active now (program start, tests).
  bool LoadSceneNow(int index);
  // Called after a scene became active and its creation steps ran.
  std::function<void(const Scene&)> onSceneLoaded;
  // True while the first scene of a run is being created (from the world's creation until
  // that scene's creation steps have run): the scene the program starts in. The boot scene
  // moves on to the saved scene only then, not when play comes back to it later. A host
  // that starts a new run in the same world (the sim's `start`) calls BeginRun first.
  bool IsProgramStart() const { return programStart_; }
  void BeginRun() { programStart_ = true; }

  // --- objects
  // A deep copy of original's tree as the last child of parent (or a new root); references
  // inside the tree point into the copy. Creation steps run at once if the copy is active;
  // nullptr when one of them destroyed the copy. When another object at the copy's level
  // (a sibling, or a root) already has its name, the copy is named "Name (2)", "Name (3)"...
  // (the smallest number free there) before its creation steps run, so that a path of
  // names reaches one object.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  // The same copy into another scene. Into the active scene it is Instantiate; into a scene
  // being built (or the templates) its creation steps wait until that scene becomes active,
  // and it keeps the original's name, as the scene's data gives it.
  GameObject* InstantiateInto(const GameObject& original, Scene& scene, Transform* parent);
  // At the end of the frame.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  void DestroyImmediate(GameObject* object);
  // Runs the creation steps of every component in the subtree that has not run them and
  // is active in the hierarchy, depth first, in component order. A step may destroy
  // objects of the subtree, root included: the walk goes on with what is left.
  void Awaken(GameObject& root);

  // Components with frame steps that have run their creation step and are not destroyed.
  std::size_t LiveComponentCount() const;

  // --- cameras
  // The cameras that have run their creation step, in that order; each takes itself off
  // when destroyed. Camera::Main finds the main camera among them without a search of the
  // scene.
  std::vector<Ref<Camera>>& cameras() { return cameras_; }
  const std::vector<Ref<Camera>>& cameras() const { return cameras_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  void RegisterAwake(Component& component);
  void OnComponentDestroyed(Component& component);
  // root's subtree has just become inactive.
  void OnDeactivated(GameObject& root);
  void DestroyTree(GameObject& object);
  // Awaken; false when a creation step destroyed root (or an ancestor of it).
  bool AwakenTree(GameObject& root);
  void ActivateScene(std::unique_ptr<Scene> scene);
  std::unique_ptr<Scene> BuildScene(int index);
  void EndOfFrame();

  // Before the scenes, so it outlives them: a camera destroyed with its scene takes itself
  // off the list.
  std::vector<Ref<Camera>> cameras_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> assets_;
  Input input_;
  Random random_;
  RoutineScheduler routines_;
  std::unique_ptr<TweenSystem> tweens_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<PublisherSdk> sdk_;
  std::unique_ptr<AudioBackend> audio_;
  std::unique_ptr<FxBackend> fx_;
  std::unique_ptr<HapticsBackend> haptics_;
  SceneSource* source_ = nullptr;

  double time_ = 0.0;
  double levelTime_ = 0.0;
  double deltaTime_ = 0.0;
  bool paused_ = false;
  bool frameRunsLevel_ = true;  // the pause as it stood when the frame began
  std::uint64_t frame_ = 0;

  std::vector<Component*> lifecycle_;  // awoken components with frame steps, in creation order
  bool lifecycleHoles_ = false;
  std::vector<Ref<GameObject>> pendingDestroy_;
  std::vector<Ref<Component>> pendingComponentDestroy_;
  int pendingLoad_ = -1;
  bool programStart_ = true;
  std::shared_ptr<AsyncOperation> pendingAsync_;
  std::unique_ptr<Scene> stagedScene_;  // an async load built early, waiting for the frame end
  std::uint64_t asyncRequestFrame_ = 0;
};

// Runs fn, turning any exception into an error line, so one faulty step never stops the
// frame loop.
void LogStepError(const char* what, const char* message);
template <class Fn>
void Guarded(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LogStepError(what, e.what());
  } catch (...) {
    LogStepError(what, "unknown error");
  }
}

}  // namespace pieces
