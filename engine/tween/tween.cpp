#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {
// The end and delay tolerance in seconds, as the routines use: 60 frames of 1/120 s make 0.5 s.
// Compared in double: a float duration less 1e-6 rounds back to the duration from 16 s on.
constexpr double kEpsilon = 1e-6;
constexpr float kPi = 3.14159265358979f;

glm::vec4 QuatToVec(const glm::quat& q) {
  return {q.x, q.y, q.z, q.w};
}
glm::quat VecToQuat(const glm::vec4& v) {
  return glm::quat(v.w, v.x, v.y, v.z);
}

// Evaluate, with the common eases inlined for the tween loop. Same values: out-quad and
// linear give exactly 0 at 0 and 1 at 1 as Evaluate's clamps do.
inline float EvaluateFast(Ease ease, float t) {
  if (ease == Ease::OutQuad) return t * (2.0f - t);
  if (ease == Ease::Linear) return t;
  return Evaluate(ease, t);
}

float PunchCurve(float t, int vibrato, float elasticity) {
  float s = std::sin(t * kPi * static_cast<float>(std::max(vibrato, 1)));
  if (s < 0.0f) s *= std::clamp(elasticity, 0.0f, 1.0f);
  return s * (1.0f - t);
}

std::uint32_t BitsOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
}  // namespace

// ---------------------------------------------------------------- handles

TweenSystem::Data* TweenSystem::Resolve(const Tween& t) {
  if (t.index_ >= data_.size()) return nullptr;
  Data& d = data_[t.index_];
  return d.alive && d.generation == t.generation_ ? &d : nullptr;
}

Tween& Tween::SetDelay(float seconds) {
  if (auto* d = system_ ? system_->Resolve(*this) : nullptr) {
    d->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // A running tween's local time is measured from runFrom: keep it start + delay.
    if (d->started) {
      d->runFrom = d->startClock + static_cast<double>(d->delay);
      if (d->listed != TweenSystem::kNotListed) system_->lane_[d->listed].runFrom = d->runFrom;
    }
  }
  return *this;
}
Tween& Tween::SetEase(Ease ease) {
  if (auto* d = system_ ? system_->Resolve(*this) : nullptr) {
    d->ease = ease;
    if (d->listed != TweenSystem::kNotListed) {
      std::uint8_t& tag = system_->laneTag_[d->listed];
      if (tag != 0)
        tag = static_cast<std::uint8_t>((tag & ~TweenSystem::kLaneEaseMask) |
                                        static_cast<std::uint8_t>(ease));
    }
  }
  return *this;
}
Tween& Tween::OnComplete(TweenCallback action) {
  if (system_ && system_->Resolve(*this)) system_->callbacks_[index_] = std::move(action);
  return *this;
}
bool Tween::IsActive() const {
  return system_ && const_cast<TweenSystem*>(system_)->Resolve(*this) != nullptr;
}
void Tween::Kill() {
  if (system_ && system_->Resolve(*this)) system_->Release(index_);
}

Sequence& Sequence::Append(Tween tween) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  auto* item = s ? s->Resolve(tween) : nullptr;
  if (!seq || !item || item->inSequence || tween.index_ == tween_.index_) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  item->inSequence = true;
  s->UnlinkFromTarget(*item);
  s->activeDirty_ = true;
  // Out of the top-level list: at once, or, while Advance walks the list (a completion
  // action making a sequence), when Advance compacts it. Its entry no longer steps it.
  s->StopRunning(*item);
  auto& active = s->active_;
  if (!s->advancing_ && item->listed != TweenSystem::kNotListed) {
    const std::size_t position = item->listed;
    const auto offset = static_cast<std::ptrdiff_t>(position);
    active.erase(active.begin() + offset);
    s->lane_.erase(s->lane_.begin() + offset);
    s->laneTag_.erase(s->laneTag_.begin() + offset);
    s->wide_.erase(s->wide_.begin() + offset);
    for (std::size_t i = position; i < active.size(); ++i)
      s->data_[active[i]].listed = static_cast<std::uint32_t>(i);
    item->listed = TweenSystem::kNotListed;
  }
  const double start = sd.duration;
  const double end = start + static_cast<double>(item->delay) + static_cast<double>(item->duration);
  sd.items.push_back({tween.index_, tween.generation_, start, end, false, false, 0});
  sd.lastStart = start;
  sd.duration = std::max(sd.duration, end);
  return *this;
}

Sequence& Sequence::Join(Tween tween) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  const double saved = sd.duration;
  sd.duration = sd.lastStart;
  const double lastStart = sd.lastStart;
  Append(tween);
  sd.lastStart = lastStart;
  sd.duration = std::max(saved, sd.duration);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq || !std::isfinite(seconds) || seconds <= 0.0f) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  sd.duration += static_cast<double>(seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  sd.callbacks.push_back(std::move(callback));
  sd.items.push_back({0, 0, sd.duration, sd.duration, true, false,
                      static_cast<std::uint32_t>(sd.callbacks.size() - 1)});
  return *this;
}

Sequence& Sequence::SetDelay(float seconds) {
  tween_.SetDelay(seconds);
  return *this;
}
Sequence& Sequence::SetEase(Ease ease) {
  tween_.SetEase(ease);
  return *this;
}
Sequence& Sequence::OnComplete(TweenCallback action) {
  tween_.OnComplete(std::move(action));
  return *this;
}
float Sequence::Duration() const {
  auto* d = tween_.system_ ? tween_.system_->Resolve(tween_) : nullptr;
  return d ? static_cast<float>(
                 tween_.system_->sequences_[static_cast<std::size_t>(d->count)].duration)
           : 0.0f;
}

// ---------------------------------------------------------------- system

TweenSystem::TweenSystem() {
  // Two lane entries a cache line; the tag holds every ease.
  static_assert(sizeof(Lane) == 32);
  static_assert(static_cast<unsigned>(Ease::InOutBounce) <= kLaneEaseMask);
  static_assert(sizeof(WideLane) == 64);
  // Every entry holds a matrix and its inverse, so that any matrix met is one or the other.
  for (ParentInverse& entry : parentInverses_) entry.inverse = glm::inverse(entry.world);
}
TweenSystem::~TweenSystem() = default;

Tween TweenSystem::Make(Kind kind, const Object& target, float duration) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(data_.size());
    data_.emplace_back();
    callbacks_.emplace_back();
  }
  Data& d = data_[index];
  const std::uint32_t generation = d.generation;
  d = Data{};
  d.generation = generation;
  d.alive = true;
  d.kind = kind;
  d.target = kind == Kind::Sequence ? HandleId{} : target.handle();
  d.createdFrame = frame_;
  d.duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
  d.invDuration = d.duration > 0.0f ? 1.0f / d.duration : 0.0f;
  d.runLength = static_cast<double>(d.duration) - kEpsilon;
  List(d, index);
  LinkToTarget(d, index);
  return Tween(this, index, generation);
}

void TweenSystem::Release(std::uint32_t index) {
  Data& d = data_[index];
  if (!d.alive) return;
  d.alive = false;
  StopRunning(d);
  UnlinkFromTarget(d);
  activeDirty_ = true;
  ++d.generation;
  callbacks_[index].Reset();
  if (d.kind == Kind::Sequence) {
    auto& sd = sequences_[static_cast<std::size_t>(d.count)];
    // An item killed through its own handle may have had its slot reused: leave that one.
    for (const SequenceItem& item : sd.items)
      if (!item.isCallback && ItemAlive(item)) Release(item.tween);
    sd.items.clear();
    sd.callbacks.clear();
    sd.inUse = false;
    freeSequences_.push_back(d.count);
  }
  released_.push_back(index);  // reusable once active_ no longer lists it
}

Object* TweenSystem::Target(const Data& d) const {
  return HandleTable::Resolve(d.target);
}

Tween TweenSystem::Move(Transform& t, const glm::vec3& end, float duration) {
  Tween tw = Make(Kind::Move, t, duration);
  data_[tw.index_].to = glm::vec4(end, 0.0f);
  return tw;
}
Tween TweenSystem::MoveX(Transform& t, float end, float duration) {
  Tween tw = Make(Kind::MoveAxis, t, duration);
  data_[tw.index_].axis = 0;
  data_[tw.index_].to.x = end;
  return tw;
}
Tween TweenSystem::MoveY(Transform& t, float end, float duration) {
  Tween tw = MoveX(t, end, duration);
  data_[tw.index_].axis = 1;
  return tw;
}
Tween TweenSystem::MoveZ(Transform& t, float end, float duration) {
  Tween tw = MoveX(t, end, duration);
  data_[tw.index_].axis = 2;
  return tw;
}
Tween TweenSystem::LocalMove(Transform& t, const glm::vec3& end, float duration) {
  Tween tw = Make(Kind::LocalMove, t, duration);
  data_[tw.index_].to = glm::vec4(end, 0.0f);
  return tw;
}
Tween TweenSystem::Jump(Transform& t, const glm::vec3& end, float power, int count,
                        float duration) {
  Tween tw = Make(Kind::Jump, t, duration);
  Data& d = data_[tw.index_];
  d.to = glm::vec4(end, 0.0f);
  d.power = std::isfinite(power) ? power : 0.0f;
  d.count = std::max(count, 0);
  return tw;
}
Tween TweenSystem::Rotate(Transform& t, const glm::vec3& endEuler, float duration,
                          RotateMode mode) {
  const bool euler = mode == RotateMode::FastBeyond360;
  Tween tw = Make(euler ? Kind::RotateEuler : Kind::Rotate, t, duration);
  data_[tw.index_].to = euler ? glm::vec4(endEuler, 0.0f) : QuatToVec(EulerToQuat(endEuler));
  return tw;
}
Tween TweenSystem::LocalRotate(Transform& t, const glm::vec3& endEuler, float duration,
                               RotateMode mode) {
  const bool euler = mode == RotateMode::FastBeyond360;
  Tween tw = Make(euler ? Kind::LocalRotateEuler : Kind::LocalRotate, t, duration);
  data_[tw.index_].to = euler ? glm::vec4(endEuler, 0.0f) : QuatToVec(EulerToQuat(endEuler));
  return tw;
}
Tween TweenSystem::Scale(Transform& t, const glm::vec3& end, float duration) {
  Tween tw = Make(Kind::Scale, t, duration);
  data_[tw.index_].to = glm::vec4(end, 0.0f);
  return tw;
}
Tween TweenSystem::PunchScale(Transform& t, const glm::vec3& punch, float duration, int vibrato,
                              float elasticity) {
  Tween tw = Make(Kind::Punch, t, duration);
  Data& d = data_[tw.index_];
  d.to = glm::vec4(punch, 0.0f);
  d.count = vibrato;
  d.power = elasticity;
  return tw;
}
Tween TweenSystem::Fade(CanvasGroup& g, float end, float duration) {
  Tween tw = Make(Kind::Fade, g, duration);
  data_[tw.index_].to.x = end;
  return tw;
}
Tween TweenSystem::AnchorPosX(RectTransform& r, float end, float duration) {
  Tween tw = Make(Kind::AnchorX, r, duration);
  data_[tw.index_].to.x = end;
  return tw;
}
Tween TweenSystem::SliderValue(Slider& s, float end, float duration) {
  Tween tw = Make(Kind::Slider, s, duration);
  data_[tw.index_].to.x = end;
  return tw;
}

Sequence TweenSystem::NewSequence() {
  std::int32_t record;
  if (!freeSequences_.empty()) {
    record = freeSequences_.back();
    freeSequences_.pop_back();
  } else {
    record = static_cast<std::int32_t>(sequences_.size());
    sequences_.emplace_back();
  }
  SequenceData& sd = sequences_[static_cast<std::size_t>(record)];
  sd.items.clear();
  sd.callbacks.clear();
  sd.duration = 0.0;
  sd.lastStart = 0.0;
  sd.inUse = true;
  // A sequence has no target of its own; its items carry theirs.
  Tween tw = Make(Kind::Sequence, anchor_, 0.0f);
  Data& d = data_[tw.index_];
  d.count = record;
  d.ease = Ease::Linear;
  return Sequence(tw);
}

void TweenSystem::List(Data& d, std::uint32_t index) {
  d.listed = static_cast<std::uint32_t>(active_.size());
  active_.push_back(index);
  lane_.emplace_back();
  laneTag_.push_back(0);
  wide_.emplace_back();
}

void TweenSystem::LinkToTarget(Data& d, std::uint32_t index) {
  const std::uint32_t slot = d.target.index;
  if (slot == 0) return;  // sequences have no target
  if (slot >= byTarget_.size()) byTarget_.resize(slot + 1u);
  TargetList& list = byTarget_[slot];
  d.previousOfTarget = list.last;
  d.nextOfTarget = kNoTween;
  if (list.last != kNoTween)
    data_[list.last].nextOfTarget = index;
  else
    list.first = index;
  list.last = index;
  d.byTarget = true;
}

void TweenSystem::UnlinkFromTarget(Data& d) {
  if (!d.byTarget) return;
  TargetList& list = byTarget_[d.target.index];
  if (d.previousOfTarget != kNoTween)
    data_[d.previousOfTarget].nextOfTarget = d.nextOfTarget;
  else
    list.first = d.nextOfTarget;
  if (d.nextOfTarget != kNoTween)
    data_[d.nextOfTarget].previousOfTarget = d.previousOfTarget;
  else
    list.last = d.previousOfTarget;
  d.previousOfTarget = d.nextOfTarget = kNoTween;
  d.byTarget = false;
}

void* TweenSystem::LaneTarget(Kind kind, Object& target) {
  switch (kind) {
    case Kind::Slider:
      return &static_cast<Slider&>(target).value;
    case Kind::Fade:
      return &static_cast<CanvasGroup&>(target).alpha;
    case Kind::AnchorX:
      return &static_cast<RectTransform&>(target).anchoredPosition.x;
    default:
      return &static_cast<Transform&>(target);
  }
}

void TweenSystem::Run(const Data& d, Object& target) {
  std::uint8_t kind;
  switch (d.kind) {
    case Kind::Slider:
    case Kind::Fade:
    case Kind::AnchorX:
      kind = kLaneValue;
      break;
    case Kind::Move:
      kind = kLaneMove;
      break;
    case Kind::Jump:
      kind = kLaneJump;
      break;
    case Kind::Scale:
      kind = kLaneScale;
      break;
    case Kind::Punch:
      kind = kLanePunch;
      break;
    case Kind::LocalMove:
      kind = kLaneLocalMove;
      break;
    case Kind::Sequence:
      return;
    default:
      kind = kLaneTransform;
      break;
  }
  if (d.listed == kNotListed) return;
  if (kind != kLaneValue) wide_[d.listed].step = d.step;
  Lane& lane = lane_[d.listed];
  // Live now: StepListed has just found it through its handle.
  lane.target = LaneTarget(d.kind, target);
  lane.runFrom = d.runFrom;
  lane.invDuration = d.invDuration;
  // Rounded down, so the lane hands the tween to the general step no later than its end.
  float runLength = static_cast<float>(d.runLength);
  if (static_cast<double>(runLength) > d.runLength)
    runLength = std::nextafter(runLength, -std::numeric_limits<float>::infinity());
  lane.runLength = runLength;
  lane.from = d.from.x;
  lane.change = d.to.x - d.from.x;
  laneTag_[d.listed] =
      static_cast<std::uint8_t>((kind << kLaneKindShift) | static_cast<std::uint8_t>(d.ease));
}

void TweenSystem::Recheck() {
  for (std::size_t i = 0; i < active_.size(); ++i) {
    if (laneTag_[i] == 0) continue;
    const Data& d = data_[active_[i]];
    Object* target = HandleTable::Resolve(d.target);
    lane_[i].target = target ? LaneTarget(d.kind, *target) : nullptr;
  }
  checkedReleases_ = HandleTable::ReleaseCount();
}

void TweenSystem::ReadStart(Data& d, Object& target) {
  switch (d.kind) {
    case Kind::Move:
    case Kind::Jump:
      d.from = glm::vec4(static_cast<Transform&>(target).Position(), 0.0f);
      break;
    case Kind::MoveAxis:
      d.from.x = static_cast<Transform&>(target).Position()[d.axis];
      break;
    case Kind::LocalMove:
      d.from = glm::vec4(static_cast<Transform&>(target).LocalPosition(), 0.0f);
      break;
    case Kind::Rotate:
      d.from = QuatToVec(static_cast<Transform&>(target).Rotation());
      break;
    case Kind::LocalRotate:
      d.from = QuatToVec(static_cast<Transform&>(target).LocalRotation());
      break;
    case Kind::RotateEuler:
      d.from = glm::vec4(static_cast<Transform&>(target).EulerAngles(), 0.0f);
      break;
    case Kind::LocalRotateEuler:
      d.from = glm::vec4(static_cast<Transform&>(target).LocalEulerAngles(), 0.0f);
      break;
    case Kind::Scale:
    case Kind::Punch:
      d.from = glm::vec4(static_cast<Transform&>(target).LocalScale(), 0.0f);
      break;
    case Kind::Fade:
      d.from.x = static_cast<CanvasGroup&>(target).alpha;
      break;
    case Kind::AnchorX:
      d.from.x = static_cast<RectTransform&>(target).anchoredPosition.x;
      break;
    case Kind::Slider:
      d.from.x = static_cast<Slider&>(target).value;
      break;
    case Kind::Sequence:
      break;
  }
  PrepareStep(d);
}

void TweenSystem::PrepareStep(Data& d) {
  TransformStep& step = d.step;
  step.kind = d.kind;
  switch (d.kind) {
    case Kind::Move:
    case Kind::MoveAxis:
    case Kind::LocalMove:
    case Kind::Jump:
    case Kind::Scale:
    case Kind::Punch:
      step.vector = {glm::vec3(d.from), glm::vec3(d.to), d.power, d.count, d.axis};
      break;
    case Kind::Rotate:
    case Kind::LocalRotate: {
      // slerp's own steps up to the angle, which depend on the ends alone.
      SlerpStep& slerp = step.slerp;
      slerp.from = VecToQuat(d.from);
      slerp.end = VecToQuat(d.to);
      float cosTheta = glm::dot(slerp.from, slerp.end);
      if (cosTheta < 0.0f) {
        slerp.end = -slerp.end;
        cosTheta = -cosTheta;
      }
      slerp.linear = cosTheta > 1.0f - glm::epsilon<float>();
      slerp.angle = slerp.linear ? 0.0f : glm::acos(cosTheta);
      slerp.sinAngle = slerp.linear ? 0.0f : glm::sin(slerp.angle);
      break;
    }
    case Kind::RotateEuler:
    case Kind::LocalRotateEuler: {
      EulerStep& euler = step.euler;
      euler.from = glm::vec3(d.from);
      euler.to = glm::vec3(d.to);
      const glm::vec3 radians = glm::radians(euler.from);
      for (int i = 0; i < 3; ++i) {
        euler.key[i] = BitsOf(radians[i]);
        euler.cosine[i] = glm::cos(radians[i]);
        euler.sine[i] = glm::sin(radians[i]);
      }
      break;
    }
    case Kind::Fade:
    case Kind::AnchorX:
    case Kind::Slider:
    case Kind::Sequence:
      break;
  }
}

// Inlined into the frame loop: a call each for the value, its write and the position's
// conversion cost as much again as the work of a move.
[[gnu::always_inline]] inline void TweenSystem::WritePosition(Transform& target,
                                                              const glm::vec3& position) {
  if (const Transform* parent = target.Parent())
    WriteThroughParent(target, *parent, position);
  else
    target.SetLocalPosition(position);  // what SetPosition does for a root
}

TweenSystem::ParentInverse& TweenSystem::KeptFor(const Transform& parent) {
  // Four entries a set, the set by the parent's handle index (Fibonacci hashing, which
  // spreads indices made one after another evenly over the sets, as the parents of a board
  // are), each entry marked with the parent it was last for, so that parents that share a
  // set do not take each other's entry every frame (with two a set, the 16 parents of a
  // board whose handles were reused in another order shared a set three at a time often
  // enough to miss a write in six). The mark only picks the entry: what it keeps is
  // compared all the same.
  const std::uint32_t hash = parent.handle().index * 0x9E3779B9u;
  const std::uint32_t index = hash >> (32 - kParentInverseBits);
  ParentInverse* set = &parentInverses_[index * kParentInverseWays];
  for (unsigned way = 0; way < kParentInverseWays; ++way)
    if (set[way].parent == &parent) return set[way];
  ParentInverse& entry = set[parentInverseNext_[index]++ % kParentInverseWays];
  entry.parent = &parent;
  return entry;
}

void TweenSystem::WriteThroughParent(Transform& target, const Transform& parent,
                                     const glm::vec3& position) {
  // SetPosition's conversion, with the inverse of the same matrix computed once.
  const glm::mat4& world = parent.LocalToWorld();
  ParentInverse& kept = KeptFor(parent);
  if (std::memcmp(&kept.world, &world, sizeof world) != 0) {
    kept.world = world;
    kept.inverse = glm::inverse(world);
  }
  target.SetLocalPosition(glm::vec3(kept.inverse * glm::vec4(position, 1.0f)));
}

void TweenSystem::WriteRotationThroughParent(Transform& target, const Transform& parent,
                                             const glm::quat& rotation) {
  // SetRotation's conversion, with the inverse of the same rotation computed once.
  const glm::quat world = parent.Rotation();
  ParentInverse& kept = KeptFor(parent);
  if (std::memcmp(&kept.rotation, &world, sizeof world) != 0) {
    kept.rotation = world;
    kept.inverseRotation = glm::inverse(world);
  }
  target.SetLocalRotation(kept.inverseRotation * rotation);
}

[[gnu::always_inline]] inline glm::vec3 TweenSystem::JumpValue(const VectorStep& v, float e) {
  glm::vec3 p = glm::mix(v.from, v.to, e);
  if (v.count > 0) {
    // Hop k of count spans eased time [k / count, (k + 1) / count]. An ease that leaves
    // [0, 1] (the back eases overshoot) keeps the first or last hop at its ground end
    // rather than starting another hop: the way across overshoots, the arc does not.
    const float hops = static_cast<float>(v.count);
    const float u = std::clamp(e * hops, 0.0f, hops);
    const float hop = std::min(std::floor(u), hops - 1.0f);
    const float phase = u - hop;
    p.y += v.power * 4.0f * phase * (1.0f - phase);
  }
  return p;
}

[[gnu::always_inline]] inline glm::vec3 TweenSystem::PunchValue(const VectorStep& v, float e) {
  return v.from + v.to * PunchCurve(e, v.count, v.power);
}

[[gnu::always_inline]] inline void TweenSystem::Compute(TransformStep& step, float e,
                                                        TransformWrite& out) {
  out.stage = Stage::None;
  switch (step.kind) {
    case Kind::Move:
      out.op = WriteOp::Position;
      out.value = glm::vec4(glm::mix(step.vector.from, step.vector.to, e), 0.0f);
      break;
    case Kind::MoveAxis: {
      const VectorStep& v = step.vector;
      out.op = WriteOp::PositionAxis;
      out.axis = v.axis;
      out.value.x = v.from.x + (v.to.x - v.from.x) * e;
      break;
    }
    case Kind::LocalMove:
      out.op = WriteOp::LocalPosition;
      out.value = glm::vec4(glm::mix(step.vector.from, step.vector.to, e), 0.0f);
      break;
    case Kind::Jump:
      out.op = WriteOp::Position;
      out.value = glm::vec4(JumpValue(step.vector, e), 0.0f);
      break;
    case Kind::Rotate:
    case Kind::LocalRotate: {
      // glm::slerp from the terms it would compute first; the sines now, the rest in Finish.
      const SlerpStep& r = step.slerp;
      out.op = step.kind == Kind::Rotate ? WriteOp::Rotation : WriteOp::LocalRotation;
      if (r.linear) {
        out.value =
            QuatToVec(glm::quat(glm::mix(r.from.w, r.end.w, e), glm::mix(r.from.x, r.end.x, e),
                                glm::mix(r.from.y, r.end.y, e), glm::mix(r.from.z, r.end.z, e)));
      } else {
        out.stage = Stage::Slerp;
        out.slerp = &r;
        out.sine = glm::vec3(glm::sin((1.0f - e) * r.angle), glm::sin(e * r.angle), 0.0f);
      }
      break;
    }
    case Kind::RotateEuler:
    case Kind::LocalRotateEuler: {
      // EulerToQuat, computing the sine and cosine only of an angle that changed.
      EulerStep& r = step.euler;
      const glm::vec3 radians = glm::radians(glm::mix(r.from, r.to, e));
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t key = BitsOf(radians[i]);
        if (key != r.key[i]) {
          r.key[i] = key;
          r.cosine[i] = glm::cos(radians[i]);
          r.sine[i] = glm::sin(radians[i]);
        }
      }
      out.op = step.kind == Kind::RotateEuler ? WriteOp::Rotation : WriteOp::LocalRotation;
      out.stage = Stage::Euler;  // the rotation itself is made by Finish
      out.cosine = glm::vec3(r.cosine[0], r.cosine[1], r.cosine[2]);
      out.sine = glm::vec3(r.sine[0], r.sine[1], r.sine[2]);
      break;
    }
    case Kind::Scale:
      out.op = WriteOp::LocalScale;
      out.value = glm::vec4(glm::mix(step.vector.from, step.vector.to, e), 0.0f);
      break;
    case Kind::Punch:
      out.op = WriteOp::LocalScale;
      out.value = glm::vec4(PunchValue(step.vector, e), 0.0f);
      break;
    case Kind::Fade:
    case Kind::AnchorX:
    case Kind::Slider:
    case Kind::Sequence:
      break;
  }
}

[[gnu::always_inline]] inline void TweenSystem::Finish(TransformWrite& w) {
  if (w.stage == Stage::None) return;
  if (w.stage == Stage::Slerp) {
    const SlerpStep& r = *w.slerp;
    w.value = QuatToVec((w.sine.x * r.from + w.sine.y * r.end) / r.sinAngle);
    return;
  }
  // The rest of EulerToQuat: glm::eulerAngleYXZ(yaw = y, pitch = x, roll = z), its rotation
  // part only, made a quaternion.
  const float ch = w.cosine.y, sh = w.sine.y;
  const float cp = w.cosine.x, sp = w.sine.x;
  const float cb = w.cosine.z, sb = w.sine.z;
  glm::mat3 m;
  m[0][0] = ch * cb + sh * sp * sb;
  m[0][1] = sb * cp;
  m[0][2] = -sh * cb + ch * sp * sb;
  m[1][0] = -ch * sb + sh * sp * cb;
  m[1][1] = cb * cp;
  m[1][2] = sb * sh + ch * sp * cb;
  m[2][0] = sh * cp;
  m[2][1] = -sp;
  m[2][2] = ch * cp;
  w.value = QuatToVec(glm::normalize(glm::quat_cast(m)));
}

[[gnu::always_inline]] inline void TweenSystem::Write(const TransformWrite& w) {
  Transform& target = *w.target;
  switch (w.op) {
    case WriteOp::Position:
      WritePosition(target, glm::vec3(w.value));
      break;
    case WriteOp::PositionAxis: {
      glm::vec3 p = target.Position();
      p[w.axis] = w.value.x;
      WritePosition(target, p);
      break;
    }
    case WriteOp::LocalPosition:
      target.SetLocalPosition(glm::vec3(w.value));
      break;
    case WriteOp::Rotation:
      if (const Transform* parent = target.Parent())
        WriteRotationThroughParent(target, *parent, VecToQuat(w.value));
      else
        target.SetLocalRotation(VecToQuat(w.value));  // what SetRotation does for a root
      break;
    case WriteOp::LocalRotation:
      target.SetLocalRotation(VecToQuat(w.value));
      break;
    case WriteOp::LocalScale:
      target.SetLocalScale(glm::vec3(w.value));
      break;
  }
}

void TweenSystem::WriteBatch(std::size_t count) {
  // Stage by stage over the batch, so that each loop's short chains of dependent arithmetic
  // overlap from one tween to the next.
  for (std::size_t i = 0; i < count; ++i) Finish(batch_[i]);
  for (std::size_t i = 0; i < count; ++i) Write(batch_[i]);
}

void TweenSystem::Apply(Data& d, Object& target, float e, bool atEnd) {
  if (!atEnd) {
    switch (d.kind) {
      case Kind::Fade:
      case Kind::AnchorX:
      case Kind::Slider:
      case Kind::Sequence:
        break;
      default: {
        TransformWrite w;
        w.target = &static_cast<Transform&>(target);
        Compute(d.step, e, w);
        Finish(w);
        Write(w);
        return;
      }
    }
  }
  const auto mix3 = [&] {
    return atEnd ? glm::vec3(d.to) : glm::mix(glm::vec3(d.from), glm::vec3(d.to), e);
  };
  const float mix1 = atEnd ? d.to.x : d.from.x + (d.to.x - d.from.x) * e;
  switch (d.kind) {
    case Kind::Move:
      static_cast<Transform&>(target).SetPosition(mix3());
      break;
    case Kind::MoveAxis: {
      auto& t = static_cast<Transform&>(target);
      glm::vec3 p = t.Position();
      p[d.axis] = mix1;
      t.SetPosition(p);
      break;
    }
    case Kind::LocalMove:
      static_cast<Transform&>(target).SetLocalPosition(mix3());
      break;
    case Kind::Jump: {
      glm::vec3 p = mix3();
      if (!atEnd && d.count > 0) {
        // Hop k of count spans eased time [k / count, (k + 1) / count]. An ease that leaves
        // [0, 1] (the back eases overshoot) keeps the first or last hop at its ground end
        // rather than starting another hop: the way across overshoots, the arc does not.
        const float hops = static_cast<float>(d.count);
        const float u = std::clamp(e * hops, 0.0f, hops);
        const float hop = std::min(std::floor(u), hops - 1.0f);
        const float phase = u - hop;
        p.y += d.power * 4.0f * phase * (1.0f - phase);
      }
      static_cast<Transform&>(target).SetPosition(p);
      break;
    }
    case Kind::Rotate:
    case Kind::LocalRotate: {
      const glm::quat q =
          atEnd ? VecToQuat(d.to) : glm::slerp(VecToQuat(d.from), VecToQuat(d.to), e);
      if (d.kind == Kind::Rotate)
        static_cast<Transform&>(target).SetRotation(q);
      else
        static_cast<Transform&>(target).SetLocalRotation(q);
      break;
    }
    case Kind::RotateEuler:
      static_cast<Transform&>(target).SetEulerAngles(mix3());
      break;
    case Kind::LocalRotateEuler:
      static_cast<Transform&>(target).SetLocalEulerAngles(mix3());
      break;
    case Kind::Scale:
      static_cast<Transform&>(target).SetLocalScale(mix3());
      break;
    case Kind::Punch: {
      const glm::vec3 start(d.from);
      static_cast<Transform&>(target).SetLocalScale(
          atEnd ? start : start + glm::vec3(d.to) * PunchCurve(e, d.count, d.power));
      break;
    }
    case Kind::Fade:
      static_cast<CanvasGroup&>(target).alpha = mix1;
      break;
    case Kind::AnchorX:
      static_cast<RectTransform&>(target).anchoredPosition.x = mix1;
      break;
    case Kind::Slider:
      static_cast<Slider&>(target).value = mix1;
      break;
    case Kind::Sequence:
      break;
  }
}

void TweenSystem::RestoreStart(Data& d, Object& target) {
  if (!d.started) return;
  const glm::vec4 to = d.to;
  // Sampling at 0 puts every kind back to the value it read at its start.
  if (d.kind == Kind::Punch) {
    static_cast<Transform&>(target).SetLocalScale(glm::vec3(d.from));
    return;
  }
  d.to = d.from;
  Apply(d, target, 0.0f, true);
  d.to = to;
}

bool TweenSystem::Sample(std::uint32_t index, double local) {
  Data& d = data_[index];
  if (d.kind == Kind::Sequence) {
    // Read before sampling: callbacks may make tweens and move data_, leaving d dangling.
    const double duration = sequences_[static_cast<std::size_t>(d.count)].duration;
    SampleSequence(index, local);
    return local >= duration - kEpsilon;
  }
  Object* target = Target(d);
  if (!target) return true;
  if (!d.started) {
    ReadStart(d, *target);
    d.started = true;
  }
  const bool atEnd = local >= static_cast<double>(d.duration) - kEpsilon;
  const float t = atEnd ? 1.0f : std::clamp(static_cast<float>(local) / d.duration, 0.0f, 1.0f);
  Apply(d, *target, EvaluateFast(d.ease, t), atEnd);
  return atEnd;
}

void TweenSystem::SampleSequence(std::uint32_t index, double local) {
  const std::size_t record = static_cast<std::size_t>(data_[index].count);
  const std::uint32_t generation = data_[index].generation;
  // Whether this sequence still runs. Game code run from here (its callbacks, its items'
  // completion actions) may have killed it, and its record may then already hold a sequence
  // made since: nothing of the record is touched after that.
  const auto running = [&] { return data_[index].generation == generation; };
  const double duration = sequences_[record].duration;
  const Ease ease = data_[index].ease;
  const bool atEnd = local >= duration - kEpsilon;
  // The timeline's time: the local time itself unless the sequence has an ease of its own.
  double time = duration;
  if (!atEnd && duration > 0.0)
    time = ease == Ease::Linear
               ? std::clamp(local, 0.0, duration)
               : std::clamp(Evaluate(ease, std::clamp(local / duration, 0.0, 1.0)) * duration, 0.0,
                            duration);
  // Items are looked up by position each time: a callback may start new tweens, which can
  // grow the sequence records.
  for (std::size_t i = 0; i < sequences_[record].items.size(); ++i) {
    SequenceItem item = sequences_[record].items[i];
    if (item.done) continue;
    if (time < item.start - kEpsilon) continue;
    if (item.isCallback) {
      sequences_[record].items[i].done = true;
      // Moved out to run: the callback may kill this sequence (which clears its callbacks),
      // append to it (which may move them) or make a sequence in its record; none of that
      // may touch the callable that is running, nor its captures.
      TweenCallback cb = std::move(sequences_[record].callbacks[item.callback]);
      if (cb) Guarded("a sequence callback", [&] { cb(); });
      if (!running()) return;
      continue;
    }
    // An item killed through its handle, or whose target was destroyed, ends quietly (no
    // completion action); the sequence runs on.
    if (!ItemAlive(item)) {
      sequences_[record].items[i].done = true;
      continue;
    }
    Data& d = data_[item.tween];
    if (!Target(d) && d.kind != Kind::Sequence) {
      sequences_[record].items[i].done = true;
      callbacks_[item.tween].Reset();
      continue;
    }
    const double itemLocal = time - item.start - static_cast<double>(d.delay);
    if (itemLocal < -kEpsilon) continue;
    const bool ended = Sample(item.tween, std::max(itemLocal, 0.0));
    if (!running()) return;  // an item that is a sequence runs callbacks too
    if (ended) {
      sequences_[record].items[i].done = true;
      TweenCallback action = std::move(callbacks_[item.tween]);
      if (action) Guarded("a tween completion", [&] { action(); });
      if (!running()) return;
    }
  }
}

void TweenSystem::Complete(std::uint32_t index) {
  TweenCallback action = std::move(callbacks_[index]);
  Release(index);
  if (action) Guarded("a tween completion", [&] { action(); });
}

void TweenSystem::StepListed(std::size_t position, double clockBefore, std::uint64_t frame) {
  const std::uint32_t index = active_[position];
  Data& d = data_[index];
  if (!d.alive || d.inSequence || d.createdFrame >= frame) return;
  if (d.kind == Kind::Sequence) {
    if (d.startClock < 0.0) d.startClock = clockBefore;
    const double elapsed = clock_ - d.startClock;
    if (elapsed < static_cast<double>(d.delay) - kEpsilon) return;
    const std::uint32_t generation = d.generation;
    const double local = std::max(elapsed - static_cast<double>(d.delay), 0.0);
    // Sample runs callbacks that may make tweens and move data_: d is not used after it.
    if (Sample(index, local) && data_[index].alive && data_[index].generation == generation)
      Complete(index);
    return;
  }
  // A single tween: Sample's work inline, with the target resolved once. Nothing here runs
  // game code until Complete, so d stays valid.
  Object* target = Target(d);
  if (!target) {
    Release(index);  // the target was destroyed: end quietly
    return;
  }
  double local;
  if (d.started) {
    local = std::max(clock_ - d.runFrom, 0.0);  // running: one subtraction
  } else {
    if (d.startClock < 0.0) d.startClock = clockBefore;  // its first advance
    const double elapsed = clock_ - d.startClock;
    if (elapsed < static_cast<double>(d.delay) - kEpsilon) return;
    ReadStart(d, *target);  // the start value is read after the delay
    d.started = true;
    d.runFrom = d.startClock + static_cast<double>(d.delay);
    Run(d, *target);  // from the next frame, the lane steps it
    local = std::max(elapsed - static_cast<double>(d.delay), 0.0);
  }
  if (local < d.runLength) {
    // A multiply by the stored reciprocal, not a division: the division's latency was the
    // largest part of a tween-step. (The end is decided on local against duration above.)
    // local >= 0, so t >= 0; min keeps a rounding overshoot from passing 1.
    const float t = std::min(static_cast<float>(local) * d.invDuration, 1.0f);
    const float e = EvaluateFast(d.ease, t);
    // The one-value kinds are written here, as Apply would, without its call and switch.
    const float value = d.from.x + (d.to.x - d.from.x) * e;
    switch (d.kind) {
      case Kind::Slider:
        static_cast<Slider*>(target)->value = value;
        break;
      case Kind::Fade:
        static_cast<CanvasGroup*>(target)->alpha = value;
        break;
      case Kind::AnchorX:
        static_cast<RectTransform*>(target)->anchoredPosition.x = value;
        break;
      default:
        Apply(d, *target, e, false);
        break;
    }
    return;
  }
  Apply(d, *target, 1.0f, true);
  Complete(index);
}

// A running tween's eased time now, from its lane entry and tag, as the general step computes
// it; false where the general step is needed instead: its target was destroyed (nullptr) or
// it has reached its end. Inlined into both frame loops, which keep what it reads in
// registers.
[[gnu::always_inline]] inline bool TweenSystem::LaneEased(const Lane& l, unsigned tag, double now,
                                                          float& e) {
  if (!l.target) [[unlikely]]
    return false;
  double local = now - l.runFrom;
  if (local < 0.0) [[unlikely]]
    local = 0.0;
  // Compared in float against the length rounded down: a float below it is of a time below
  // it (rounding keeps the order), so the lane stops no later than the record.
  const float at = static_cast<float>(local);
  if (!(at < l.runLength)) [[unlikely]]
    return false;
  // A multiply by the stored reciprocal; min keeps a rounding overshoot from passing 1.
  const float t = std::min(at * l.invDuration, 1.0f);
  // The default ease inline, laid out as the straight path (as EvaluateFast computes it).
  const Ease ease = static_cast<Ease>(tag & kLaneEaseMask);
  if (ease == Ease::OutQuad) [[likely]]
    e = t * (2.0f - t);
  else
    e = EvaluateFast(ease, t);
  return true;
}

std::size_t TweenSystem::StepValues(const Lane* lane, const std::uint8_t* tags,
                                    std::size_t position, std::size_t count, double now) {
  // A run of one-value tweens in a loop of its own, which calls nothing on its common path
  // and so keeps what it needs in registers. The same arithmetic as the general step; it
  // stops where the general step is needed (see Advance).
  for (; position < count; ++position) {
    const unsigned tag = tags[position];
    if (tag >> kLaneKindShift != kLaneValue) break;  // another kind, or not the lane's
    const Lane& l = lane[position];
    float e;
    if (!LaneEased(l, tag, now, e)) [[unlikely]]
      break;
    *static_cast<float*>(l.target) = l.from + l.change * e;
  }
  return position;
}

void TweenSystem::Advance(double dt, std::uint64_t frame) {
  frame_ = frame;
  const double clockBefore = clock_;
  clock_ += dt;
  // The list is walked by position up to its length now, not copied: while it is walked,
  // tweens made in completion actions are only appended (they start advancing next frame),
  // ended ones stay listed until the compaction below, and their slots are not reused
  // before it (released_).
  advancing_ = true;
  const std::size_t count = active_.size();
  const double now = clock_;
  std::size_t position = 0;
  while (position < count) {
    // The common case in a tight loop: running tweens that go on running, stepped from the
    // lane and the wide lane alone (the same arithmetic as StepListed). It stops at the
    // first tween that needs more: not one the lane steps, a destroyed target, or the end.
    // That one takes the general step, which may run game code (a completion action) that
    // makes or destroys tweens and objects and so moves the lanes: they are looked up again,
    // and their pointers checked, before the loop goes on.
    if (HandleTable::ReleaseCount() != checkedReleases_) [[unlikely]]
      Recheck();
    const Lane* lane = lane_.data();
    const std::uint8_t* tags = laneTag_.data();
    WideLane* wide = wide_.data();
    std::size_t batched = 0;
    for (; position < count; ++position) {
      const unsigned tag = tags[position];
      if (tag == 0) [[unlikely]]
        break;
      if (tag >> kLaneKindShift == kLaneValue) {
        if (batched != 0) {  // the earlier tweens' writes first
          WriteBatch(batched);
          batched = 0;
        }
        const std::size_t stop = StepValues(lane, tags, position, count, now);
        if (stop == position) break;  // this one needs the general step
        position = stop - 1;
        continue;
      }
      const Lane& l = lane[position];
      float e;
      if (!LaneEased(l, tag, now, e)) [[unlikely]]
        break;
      const unsigned kind = tag >> kLaneKindShift;
      // The value now, its write in the batch. Computing it reads nothing of the target,
      // so the writes, in order, are those of stepping one tween at a time; the batch lets
      // the long chains of dependent arithmetic of several tweens overlap. A position or a
      // scale with nothing before it to write is written at once.
      Transform& target = *static_cast<Transform*>(l.target);
      TransformStep& step = wide[position].step;
      if (batched == 0) {
        const VectorStep& v = step.vector;
        switch (kind) {
          case kLaneMove:
            WritePosition(target, glm::mix(v.from, v.to, e));
            continue;
          case kLaneJump:
            WritePosition(target, JumpValue(v, e));
            continue;
          case kLaneScale:
            target.SetLocalScale(glm::mix(v.from, v.to, e));
            continue;
          case kLanePunch:
            target.SetLocalScale(PunchValue(v, e));
            continue;
          case kLaneLocalMove:
            target.SetLocalPosition(glm::mix(v.from, v.to, e));
            continue;
          default:
            break;
        }
      }
      TransformWrite& w = batch_[batched];
      w.target = &target;
      Compute(step, e, w);
      if (++batched == kBatch) {
        WriteBatch(batched);
        batched = 0;
      }
    }
    // Written before anything else runs: the general step may run game code, which must
    // see every earlier tween's value.
    if (batched != 0) WriteBatch(batched);
    if (position == count) break;
    StepListed(position, clockBefore, frame);
    ++position;
  }
  advancing_ = false;
  if (activeDirty_) {
    activeDirty_ = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active_.size(); ++i) {
      Data& d = data_[active_[i]];
      if (!d.alive || d.inSequence) {
        d.listed = kNotListed;
        continue;
      }
      d.listed = static_cast<std::uint32_t>(kept);
      active_[kept] = active_[i];
      lane_[kept] = lane_[i];
      laneTag_[kept] = laneTag_[i];
      if (laneTag_[i] >> kLaneKindShift > kLaneValue) wide_[kept] = wide_[i];
      ++kept;
    }
    active_.resize(kept);
    lane_.resize(kept);
    laneTag_.resize(kept);
    wide_.resize(kept);
  }
  // No ended tween is listed any more: its slot may be reused.
  free_.insert(free_.end(), released_.begin(), released_.end());
  released_.clear();
}

void TweenSystem::Rewind(const Object& target) {
  const HandleId id = target.handle();
  if (id.index == 0 || id.index >= byTarget_.size()) return;
  Object* object = HandleTable::Resolve(id);
  // Latest first, so that where tweens of the target overlap (a punch started during a
  // scale) the earliest one's start value is what remains. Ending a tween takes only it
  // out of the list, so the one before it is still where it was.
  for (std::uint32_t index = byTarget_[id.index].last; index != kNoTween;) {
    Data& d = data_[index];
    const std::uint32_t previous = d.previousOfTarget;
    if (d.target == id) {
      if (object) RestoreStart(d, *object);
      Release(index);
    }
    index = previous;
  }
}

void TweenSystem::Kill(const Object& target) {
  const HandleId id = target.handle();
  if (id.index == 0 || id.index >= byTarget_.size()) return;
  for (std::uint32_t index = byTarget_[id.index].first; index != kNoTween;) {
    const std::uint32_t next = data_[index].nextOfTarget;
    if (data_[index].target == id) Release(index);
    index = next;
  }
}

std::size_t TweenSystem::ActiveCount() const {
  std::size_t n = 0;
  for (std::uint32_t index : active_)
    if (data_[index].alive && !data_[index].inSequence) ++n;
  return n;
}

void TweenSystem::KillAll() {
  for (std::uint32_t index : active_) {
    const Data& d = data_[index];
    if (d.alive && !d.inSequence) Release(index);
  }
}

void TweenSystem::ListRunning(std::vector<RunningTween>& out) const {
  out.clear();
  const auto add = [&out](const Data& d) {
    RunningTween r;
    r.target = d.target;
    r.end = glm::vec3(d.to);
    switch (d.kind) {
      case Kind::Move:
      case Kind::MoveAxis:
      case Kind::LocalMove:
      case Kind::Jump:
        r.animates = Animates::Position;
        break;
      case Kind::Rotate:
      case Kind::LocalRotate:
      case Kind::RotateEuler:
      case Kind::LocalRotateEuler:
        r.animates = Animates::Rotation;
        break;
      case Kind::Scale:
        r.animates = Animates::Scale;
        break;
      case Kind::Punch:
        r.animates = Animates::PunchScale;
        break;
      default:
        r.animates = Animates::Other;
        break;
    }
    out.push_back(r);
  };
  for (std::uint32_t index : active_) {
    const Data& d = data_[index];
    if (!d.alive || d.inSequence) continue;
    if (d.kind != Kind::Sequence) {
      add(d);
      continue;
    }
    for (const SequenceItem& item : sequences_[static_cast<std::size_t>(d.count)].items)
      if (!item.isCallback && !item.done && ItemAlive(item)) add(data_[item.tween]);
  }
}

std::size_t TweenSystem::CountFor(const Object& target) const {
  const HandleId id = target.handle();
  if (id.index == 0 || id.index >= byTarget_.size()) return 0;
  std::size_t n = 0;
  for (std::uint32_t index = byTarget_[id.index].first; index != kNoTween;
       index = data_[index].nextOfTarget)
    if (data_[index].target == id) ++n;
  return n;
}

}  // namespace pieces
