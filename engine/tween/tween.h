// Tweens: one value of a target animated from its start to an end value over a duration,
// after an optional delay, with an ease (out-quad unless set), then a completion action.
// The end value is fixed when the tween is made; the start value is read at its first
// advance after the delay. A tween made in frame F first advances in F+1 and completes in
// the frame in which its duration is reached, after its end value is set.
//
//   world().tweens().Move(transform(), target, 0.3f).SetEase(Ease::OutBack).OnComplete([this] {
//     Land();
//   });
//
// Sequences lay tweens on a timeline (Append, Join, AppendInterval, AppendCallback) and may
// carry their own delay and an ease that maps the whole timeline's time.
// Tweens are started and not kept: the handles are for setting them up, and a handle to a
// finished tween does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/handle.h"
#include "engine/tween/ease.h"
#include "engine/tween/inline_function.h"

namespace pieces {

class Transform;
class CanvasGroup;
class RectTransform;
class Slider;
class TweenSystem;

using TweenCallback = InlineFunction<48>;

// Fast: the shortest way to the end rotation. FastBeyond360: each Euler angle through its
// whole difference, so (0,0,0) to (0,360,0) is one full turn about Y.
enum class RotateMode { Fast, FastBeyond360 };

class Tween {
 public:
  Tween() = default;
  Tween& SetDelay(float seconds);
  Tween& SetEase(Ease ease);
  Tween& OnComplete(TweenCallback action);
  bool IsActive() const;
  // Ends the tween where it is, without its completion action.
  void Kill();

 private:
  friend class TweenSystem;
  friend class Sequence;
  Tween(TweenSystem* system, std::uint32_t index, std::uint32_t generation)
      : system_(system), index_(index), generation_(generation) {}
  TweenSystem* system_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
};

class Sequence {
 public:
  Sequence() = default;
  // After everything so far.
  Sequence& Append(Tween tween);
  // At the same time as the previously added tween.
  Sequence& Join(Tween tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(TweenCallback callback);
  Sequence& SetDelay(float seconds);
  Sequence& SetEase(Ease ease);
  Sequence& OnComplete(TweenCallback action);
  bool IsActive() const { return tween_.IsActive(); }
  void Kill() { tween_.Kill(); }
  float Duration() const;

 private:
  friend class TweenSystem;
  explicit Sequence(Tween tween) : tween_(tween) {}
  Tween tween_;
};

class TweenSystem {
 public:
  TweenSystem();
  ~TweenSystem();
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // Transform tweens; positions and rotations in world space unless "Local".
  Tween Move(Transform& target, const glm::vec3& end, float duration);
  Tween MoveX(Transform& target, float end, float duration);
  Tween MoveY(Transform& target, float end, float duration);
  Tween MoveZ(Transform& target, float end, float duration);
  Tween LocalMove(Transform& target, const glm::vec3& end, float duration);
  // Jumps count times on the way to end, each arc power units high; ends exactly at end.
  Tween Jump(Transform& target, const glm::vec3& end, float power, int count, float duration);
  Tween Rotate(Transform& target, const glm::vec3& endEuler, float duration,
               RotateMode mode = RotateMode::Fast);
  Tween LocalRotate(Transform& target, const glm::vec3& endEuler, float duration,
                    RotateMode mode = RotateMode::Fast);
  Tween Scale(Transform& target, const glm::vec3& end, float duration);
  // Oscillates the local scale around its start by punch, vibrato times, each swing back
  // elasticity (0..1) as far as the swing out, dying away; ends exactly at the start.
  Tween PunchScale(Transform& target, const glm::vec3& punch, float duration, int vibrato = 10,
                   float elasticity = 1.0f);
  Tween Fade(CanvasGroup& target, float end, float duration);
  Tween AnchorPosX(RectTransform& target, float end, float duration);
  Tween SliderValue(Slider& target, float end, float duration);
  Sequence NewSequence();

  // Puts every top-level tween of target (not items of sequences) back to its start
  // values, delays included, and ends it without its completion action.
  void Rewind(const Object& target);
  // Ends every top-level tween of target without completion actions.
  void Kill(const Object& target);

  // Called as a frame begins: tweens made in this frame first advance in the next.
  void BeginFrame(std::uint64_t frame) { frame_ = frame; }
  // Advances every running tween by dt; frame is the number of the frame being run.
  void Advance(float dt, std::uint64_t frame);
  std::size_t ActiveCount() const { return active_.size(); }
  // Tweens of a target, for tests and traces.
  std::size_t CountFor(const Object& target) const;

 private:
  friend class Tween;
  friend class Sequence;
  enum class Kind : std::uint8_t {
    Move,
    MoveAxis,
    LocalMove,
    Jump,
    Rotate,
    LocalRotate,
    RotateEuler,
    LocalRotateEuler,
    Scale,
    Punch,
    Fade,
    AnchorX,
    Slider,
    Sequence
  };
  struct Data {
    std::uint32_t generation = 1;
    bool alive = false;
    bool started = false;
    bool inSequence = false;
    Kind kind = Kind::Move;
    Ease ease = Ease::OutQuad;
    std::uint8_t axis = 0;
    std::int32_t count = 0;  // jumps, vibrato, or the sequence's record
    HandleId target;
    std::uint64_t createdFrame = 0;
    float duration = 0.0f;
    float delay = 0.0f;
    float elapsed = 0.0f;
    float power = 0.0f;  // jump height, punch elasticity
    glm::vec4 from{0.0f};
    glm::vec4 to{0.0f};
  };
  struct SequenceItem {
    std::uint32_t tween = 0;  // index of the item's tween; unused for callbacks
    float start = 0.0f;
    float end = 0.0f;
    bool isCallback = false;
    bool done = false;
    std::uint32_t callback = 0;  // index into the sequence's callbacks
  };
  struct SequenceData {
    std::vector<SequenceItem> items;
    std::vector<TweenCallback> callbacks;
    float duration = 0.0f;
    float lastStart = 0.0f;
    bool inUse = false;
  };

  Tween Make(Kind kind, const Object& target, float duration);
  Data* Resolve(const Tween& t);
  void Release(std::uint32_t index);
  Object* Target(const Data& d) const;
  void ReadStart(Data& d, Object& target);
  void Apply(Data& d, Object& target, float eased, bool atEnd);
  void RestoreStart(Data& d, Object& target);
  // Samples a tween at local time (after its delay). Returns true once it has reached its end.
  bool Sample(std::uint32_t index, float local);
  void SampleSequence(std::uint32_t index, float local);
  void Complete(std::uint32_t index);

  std::vector<Data> data_;
  std::vector<TweenCallback> callbacks_;  // parallel to data_: completion actions
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> active_;  // top-level tweens in creation order
  std::vector<std::uint32_t> scratch_;
  std::vector<SequenceData> sequences_;
  std::vector<std::int32_t> freeSequences_;
  std::uint64_t frame_ = 0;
  Object anchor_;  // stands in as the target of sequences, which have none
};

}  // namespace pieces
