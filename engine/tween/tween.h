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
  // Ends every tween without completion actions: the scene they animated is gone. Called
  // when a scene replaces another, so no sequence callback runs in a scene it was not for.
  void KillAll();

  // Called as a frame begins: tweens made in this frame first advance in the next.
  void BeginFrame(std::uint64_t frame) { frame_ = frame; }
  // Advances every running tween by dt; frame is the number of the frame being run. The
  // clock is the sum of the durations given, in double as the frame loop's game time.
  void Advance(double dt, std::uint64_t frame);
  // Running top-level tweens and sequences (ended ones leave the list only as it is compacted).
  std::size_t ActiveCount() const;
  // Tweens of a target, for tests and traces.
  std::size_t CountFor(const Object& target) const;

  // What a tween that has not ended changes, for checks of the games' state (the storm of
  // `pieces sim`): its target, the value it animates and, for a scale or a move, its end.
  enum class Animates : std::uint8_t { Position, Rotation, Scale, PunchScale, Other };
  struct RunningTween {
    HandleId target;
    Animates animates = Animates::Other;
    glm::vec3 end{0.0f};  // Scale: the end scale; Position: the end (one axis: that axis)
  };
  // Every tween that has not ended, the items of running sequences included until their
  // part of the timeline is done, in creation order.
  void ListRunning(std::vector<RunningTween>& out) const;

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
  // Sentinel for Data::listed: not in active_.
  static constexpr std::uint32_t kNotListed = 0xFFFFFFFFu;
  // Sentinel for the links of a target's list: no tween.
  static constexpr std::uint32_t kNoTween = 0xFFFFFFFFu;
  // What the frame step of a started Transform tween reads besides its timing, prepared
  // when it starts (PrepareStep) from its start and end values, so that a step does no work
  // that depends on those alone. The record keeps one (sequence items are stepped from it);
  // a running top-level tween has a copy in the wide lane. Each gives exactly what the
  // general formulas give: slerp's terms of the two ends are those slerp computes, and the
  // sines and cosines of the Euler angles are reused only for the same angle, bit for bit.
  struct VectorStep {    // Move, MoveAxis, LocalMove, Jump, Scale, Punch
    glm::vec3 from;      // the start
    glm::vec3 to;        // the end; a punch's punch
    float power;         // a jump's height, a punch's elasticity
    std::int32_t count;  // a jump's hops, a punch's vibrato
    std::uint8_t axis;   // a MoveAxis's axis
  };
  struct SlerpStep {  // Rotate, LocalRotate
    glm::quat from;
    glm::quat end;  // the end on the start's side of the sphere, as slerp turns it
    float angle;    // between the two; and its sine: slerp's divisor
    float sinAngle;
    bool linear;  // the ends are so close that slerp mixes them linearly
  };
  struct EulerStep {  // RotateEuler, LocalRotateEuler
    glm::vec3 from;
    glm::vec3 to;
    std::uint32_t key[3];  // the bits of each angle in radians that the pair below is of
    float cosine[3];
    float sine[3];
  };
  struct TransformStep {
    union {
      VectorStep vector;
      SlerpStep slerp;
      EulerStep euler;
    };
    Kind kind;
  };
  // A tween's record. A running one-value tween also has a copy of what its frame step
  // needs in the lane, a running Transform tween in the lane and the wide lane; the copies
  // are kept equal (SetEase and SetDelay write both).
  struct Data {
    std::uint32_t generation = 1;
    bool alive = false;
    bool started = false;
    bool inSequence = false;
    Kind kind = Kind::Move;
    Ease ease = Ease::OutQuad;
    double runLength = 0.0;  // duration less the end tolerance: it runs while local is below
    HandleId target;
    std::uint64_t createdFrame = 0;
    double runFrom = 0.0;      // once started: the clock at which local time was 0 (start + delay)
    float invDuration = 0.0f;  // 1 / duration for single tweens: the frame loop multiplies
    std::uint32_t listed = kNotListed;  // its position in active_
    glm::vec4 from{0.0f};
    glm::vec4 to{0.0f};
    float duration = 0.0f;
    float delay = 0.0f;
    // The system's clock before the tween's first advance: its elapsed time is clock_ -
    // startClock (startClock is -1 until then). In double: elapsed time summed in float fell
    // short of 2 s after 240 frames of 1/120 s by more than the 1e-6 s tolerance, and the
    // tween completed a frame late. Not written per frame, so running tweens stay clean in
    // the cache.
    double startClock = -1.0;
    float power = 0.0f;      // jump height, punch elasticity
    std::int32_t count = 0;  // jumps, vibrato, or the sequence's record
    std::uint8_t axis = 0;
    bool byTarget = false;  // in its target's list (a top-level tween with a target)
    std::uint32_t previousOfTarget = kNoTween;
    std::uint32_t nextOfTarget = kNoTween;
    TransformStep step{};  // once a Transform tween has started
  };
  // The top-level tweens of one handle slot, in creation order (their order in active_), so
  // that Rewind and Kill by target touch only the target's tweens. A list may hold tweens of
  // an object that was destroyed while a new one took its slot: they are told apart by the
  // whole handle, and leave as they end.
  struct TargetList {
    std::uint32_t first = kNoTween;
    std::uint32_t last = kNoTween;
  };
  // The lane: for each tween in active_, at the same position, what the frame step of a
  // running tween reads, so that the frame loop walks these arrays front to back and
  // touches, per tween, only its lane entry and what it writes; the tween record is read
  // when the tween starts and ends. A one-value tween (slider, fade, anchored X) has all it
  // needs in the 32 bytes of the lane entry and its tag byte: the loop is bound by memory
  // traffic, hence the split. A Transform tween's values are in the wide lane, a cache line
  // at the same position.
  // The lane holds what it writes as a pointer, found through the target's handle when the
  // tween started: the Transform, or the one-value kind's float field. A pointer is trusted
  // only while no handle has been released since the lane's were last checked
  // (checkedReleases_): when one has, every pointer is found again through its handle
  // before the loop goes on (Recheck), and a destroyed target's becomes nullptr.
  struct Lane {
    void* target = nullptr;  // a Transform*, or the float a one-value tween writes
    double runFrom = 0.0;
    float invDuration = 0.0f;
    float runLength = 0.0f;  // the record's, rounded down: the end is decided from the record
    float from = 0.0f;
    float change = 0.0f;  // end less start, as the general step computes it
  };
  // A lane tag: 0 for a tween stepped from its record (not started, a sequence, ended, or
  // moved into a sequence); otherwise what the frame loop writes (kLaneValue and so on)
  // shifted by kLaneKindShift, with the ease in the low bits. kLaneTransform stands for
  // every Transform kind without one of its own, told apart by the wide lane.
  static constexpr std::uint8_t kLaneKindShift = 5;
  static constexpr std::uint8_t kLaneEaseMask = (1u << kLaneKindShift) - 1u;
  static constexpr std::uint8_t kLaneValue = 1;  // a one-value kind's float
  static constexpr std::uint8_t kLaneMove = 2;   // the world position
  static constexpr std::uint8_t kLaneJump = 3;
  static constexpr std::uint8_t kLaneScale = 4;
  static constexpr std::uint8_t kLanePunch = 5;
  static constexpr std::uint8_t kLaneLocalMove = 6;
  static constexpr std::uint8_t kLaneTransform = 7;
  struct alignas(64) WideLane {
    TransformStep step;
  };
  // The inverse of a parent's world matrix as a world position tween converts through it,
  // kept for the next write through the same matrix (the same bits): the tweened children of
  // a parent that does not move in the frame pay for one inverse, not one each.
  // The inverse of its world rotation likewise, for world rotation tweens.
  struct ParentInverse {
    glm::mat4 world{0.0f};
    glm::mat4 inverse{0.0f};
    glm::quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    glm::quat inverseRotation{1.0f, 0.0f, 0.0f, 0.0f};
    const Transform* parent = nullptr;  // the parent it was last kept for
  };
  static constexpr unsigned kParentInverseBits = 5;  // sets of kParentInverseWays
  static constexpr unsigned kParentInverseWays = 4;
  // A Transform tween's value for this frame and the setter that writes it.
  enum class WriteOp : std::uint8_t {
    Position,
    PositionAxis,  // one axis of the world position, the others as they are when written
    LocalPosition,
    Rotation,
    LocalRotation,
    LocalScale
  };
  enum class Stage : std::uint8_t { None, Euler, Slerp };
  struct TransformWrite {
    Transform* target = nullptr;
    glm::vec4 value{0.0f};  // a position or scale (xyz), a rotation (xyzw), one axis (x)
    WriteOp op = WriteOp::Position;
    std::uint8_t axis = 0;
    // What is left to make value from, by Finish: an Euler rotate's sines and cosines of its
    // angles x, y, z; a slerp's two weights (sine x, y) of its ends.
    Stage stage = Stage::None;
    const SlerpStep* slerp = nullptr;
    glm::vec3 cosine{1.0f};
    glm::vec3 sine{0.0f};
  };
  static constexpr std::size_t kBatch = 16;
  // Sequence timelines are in double seconds: in float, an item ending 16 s or more into a
  // timeline fell outside the 1e-6 s end tolerance, and its completion ran a frame off or
  // never.
  struct SequenceItem {
    std::uint32_t tween = 0;       // index of the item's tween; unused for callbacks
    std::uint32_t generation = 0;  // of the item's tween: a killed item's reused slot is not it
    double start = 0.0;
    double end = 0.0;
    bool isCallback = false;
    bool done = false;
    std::uint32_t callback = 0;  // index into the sequence's callbacks
  };
  struct SequenceData {
    std::vector<SequenceItem> items;
    std::vector<TweenCallback> callbacks;
    double duration = 0.0;
    double lastStart = 0.0;
    bool inUse = false;
  };

  Tween Make(Kind kind, const Object& target, float duration);
  Data* Resolve(const Tween& t);
  void Release(std::uint32_t index);
  Object* Target(const Data& d) const;
  void ReadStart(Data& d, Object& target);
  // A tween that has just started: the lane takes over its frame steps.
  void Run(const Data& d, Object& target);
  // What the lane of a tween of kind writes through, for its live target.
  static void* LaneTarget(Kind kind, Object& target);
  // Finds every lane pointer again through its handle: some handle was released.
  void Recheck();
  // A tween that ended or joined a sequence: stepped from its record again (which skips it).
  void StopRunning(const Data& d) {
    if (d.listed != kNotListed) laneTag_[d.listed] = 0;
  }
  // Appends a tween to active_ and the lane.
  void List(Data& d, std::uint32_t index);
  // Adds a top-level tween to the end of its target's list, or takes it out.
  void LinkToTarget(Data& d, std::uint32_t index);
  void UnlinkFromTarget(Data& d);
  // Sets e to the eased time now of the running tween with lane entry l and tag; false
  // where the general step is needed.
  static bool LaneEased(const Lane& l, unsigned tag, double now, float& e);
  // Steps the running one-value tweens listed from position on, up to the first that is
  // not one or needs the general step; returns its position.
  static std::size_t StepValues(const Lane* lane, const std::uint8_t* tags, std::size_t position,
                                std::size_t count, double now);
  // The general frame step of the tween listed at position.
  void StepListed(std::size_t position, double clockBefore, std::uint64_t frame);
  void Apply(Data& d, Object& target, float eased, bool atEnd);
  // Fills d.step from the start and end values just read.
  static void PrepareStep(Data& d);
  // A jump's position and a punch's scale at eased time e.
  static glm::vec3 JumpValue(const VectorStep& step, float e);
  static glm::vec3 PunchValue(const VectorStep& step, float e);
  // A started Transform tween's value at eased time e (not its end), and how it is written:
  // from the step alone, reading nothing of the target (Write reads what it needs).
  static void Compute(TransformStep& step, float e, TransformWrite& out);
  // Makes a rotation from what Compute left of it.
  static void Finish(TransformWrite& write);
  void Write(const TransformWrite& write);
  // Writes the first count batched values, in order.
  void WriteBatch(std::size_t count);
  // Transform::SetPosition, through the kept inverse of the parent's world matrix.
  void WritePosition(Transform& target, const glm::vec3& position);
  void WriteThroughParent(Transform& target, const Transform& parent, const glm::vec3& position);
  // Transform::SetRotation of a child, through the kept inverse of the parent's rotation.
  void WriteRotationThroughParent(Transform& target, const Transform& parent,
                                  const glm::quat& rotation);
  // The entry kept for parent (taken over from another parent when it has none).
  ParentInverse& KeptFor(const Transform& parent);
  void RestoreStart(Data& d, Object& target);
  // Samples a tween at local time (after its delay). Returns true once it has reached its end.
  bool Sample(std::uint32_t index, double local);
  void SampleSequence(std::uint32_t index, double local);
  // Whether a sequence item still names the tween it was made with.
  bool ItemAlive(const SequenceItem& item) const {
    return item.tween < data_.size() && data_[item.tween].alive &&
           data_[item.tween].generation == item.generation;
  }
  void Complete(std::uint32_t index);

  std::vector<Data> data_;
  std::vector<TweenCallback> callbacks_;  // parallel to data_: completion actions
  std::vector<std::uint32_t> free_;
  // Slots of tweens that ended but may still be listed in active_. They join free_ only
  // once active_ is compacted: a slot reused before that (by a tween made in a completion
  // action) would be listed twice and advance twice a frame.
  std::vector<std::uint32_t> released_;
  std::vector<std::uint32_t> active_;  // top-level tweens in creation order
  std::vector<Lane> lane_;             // parallel to active_
  std::vector<std::uint8_t> laneTag_;  // parallel to active_
  std::vector<WideLane> wide_;         // parallel to active_
  ParentInverse parentInverses_[kParentInverseWays << kParentInverseBits];
  // Per set, the entry that the next parent without one takes (in turn).
  std::uint8_t parentInverseNext_[1u << kParentInverseBits] = {};
  // Values of running Transform tweens computed in the frame loop and not yet written.
  TransformWrite batch_[kBatch];
  std::vector<TargetList> byTarget_;  // by handle index
  std::vector<SequenceData> sequences_;
  std::vector<std::int32_t> freeSequences_;
  // Set when a tween ended or joined a sequence: active_ needs compacting.
  bool activeDirty_ = false;
  // Advance is walking active_ by position: nothing may be removed from it until it ends.
  bool advancing_ = false;
  // HandleTable::ReleaseCount() when the lane's pointers were last checked.
  std::uint64_t checkedReleases_ = 0;
  // The sum of the frame durations given to Advance.
  double clock_ = 0.0;
  std::uint64_t frame_ = 0;
  Object anchor_;  // stands in as the target of sequences, which have none
};

}  // namespace pieces
