#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {
constexpr float kEpsilon = 1e-6f;
constexpr float kPi = 3.14159265358979f;

glm::vec4 QuatToVec(const glm::quat& q) {
  return {q.x, q.y, q.z, q.w};
}
glm::quat VecToQuat(const glm::vec4& v) {
  return glm::quat(v.w, v.x, v.y, v.z);
}

float PunchCurve(float t, int vibrato, float elasticity) {
  float s = std::sin(t * kPi * static_cast<float>(std::max(vibrato, 1)));
  if (s < 0.0f) s *= std::clamp(elasticity, 0.0f, 1.0f);
  return s * (1.0f - t);
}
}  // namespace

// ---------------------------------------------------------------- handles

TweenSystem::Data* TweenSystem::Resolve(const Tween& t) {
  if (t.index_ >= data_.size()) return nullptr;
  Data& d = data_[t.index_];
  return d.alive && d.generation == t.generation_ ? &d : nullptr;
}

Tween& Tween::SetDelay(float seconds) {
  if (auto* d = system_ ? system_->Resolve(*this) : nullptr)
    d->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
  return *this;
}
Tween& Tween::SetEase(Ease ease) {
  if (auto* d = system_ ? system_->Resolve(*this) : nullptr) d->ease = ease;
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
  auto& active = s->active_;
  for (auto it = active.rbegin(); it != active.rend(); ++it)
    if (*it == tween.index_) {
      active.erase(std::next(it).base());
      break;
    }
  const float start = sd.duration;
  const float end = start + item->delay + item->duration;
  sd.items.push_back({tween.index_, start, end, false, false, 0});
  sd.lastStart = start;
  sd.duration = std::max(sd.duration, end);
  seq->duration = sd.duration;
  return *this;
}

Sequence& Sequence::Join(Tween tween) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  const float saved = sd.duration;
  sd.duration = sd.lastStart;
  const float lastStart = sd.lastStart;
  Append(tween);
  sd.lastStart = lastStart;
  sd.duration = std::max(saved, sd.duration);
  seq->duration = sd.duration;
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq || !std::isfinite(seconds) || seconds <= 0.0f) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  sd.duration += seconds;
  seq->duration = sd.duration;
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
  TweenSystem* s = tween_.system_;
  auto* seq = s ? s->Resolve(tween_) : nullptr;
  if (!seq) return *this;
  auto& sd = s->sequences_[static_cast<std::size_t>(seq->count)];
  sd.callbacks.push_back(std::move(callback));
  sd.items.push_back({0, sd.duration, sd.duration, true, false,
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
  return d ? d->duration : 0.0f;
}

// ---------------------------------------------------------------- system

TweenSystem::TweenSystem() = default;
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
  active_.push_back(index);
  return Tween(this, index, generation);
}

void TweenSystem::Release(std::uint32_t index) {
  Data& d = data_[index];
  if (!d.alive) return;
  d.alive = false;
  ++d.generation;
  callbacks_[index].Reset();
  if (d.kind == Kind::Sequence) {
    auto& sd = sequences_[static_cast<std::size_t>(d.count)];
    for (const SequenceItem& item : sd.items)
      if (!item.isCallback) Release(item.tween);
    sd.items.clear();
    sd.callbacks.clear();
    sd.inUse = false;
    freeSequences_.push_back(d.count);
  }
  free_.push_back(index);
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
  sd.duration = 0.0f;
  sd.lastStart = 0.0f;
  sd.inUse = true;
  // A sequence has no target of its own; its items carry theirs.
  Tween tw = Make(Kind::Sequence, anchor_, 0.0f);
  Data& d = data_[tw.index_];
  d.count = record;
  d.ease = Ease::Linear;
  return Sequence(tw);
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
}

void TweenSystem::Apply(Data& d, Object& target, float e, bool atEnd) {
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
        const float u = e * static_cast<float>(d.count);
        const float phase = u - std::floor(u);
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

bool TweenSystem::Sample(std::uint32_t index, float local) {
  Data& d = data_[index];
  if (d.kind == Kind::Sequence) {
    SampleSequence(index, local);
    return local >= d.duration - kEpsilon;
  }
  Object* target = Target(d);
  if (!target) return true;
  if (!d.started) {
    ReadStart(d, *target);
    d.started = true;
  }
  const bool atEnd = local >= d.duration - kEpsilon;
  const float t = atEnd ? 1.0f : std::clamp(local / d.duration, 0.0f, 1.0f);
  Apply(d, *target, Evaluate(d.ease, t), atEnd);
  return atEnd;
}

void TweenSystem::SampleSequence(std::uint32_t index, float local) {
  const std::size_t record = static_cast<std::size_t>(data_[index].count);
  const float duration = data_[index].duration;
  const Ease ease = data_[index].ease;
  const bool atEnd = local >= duration - kEpsilon;
  float time = duration;
  if (!atEnd && duration > 0.0f)
    time = std::clamp(Evaluate(ease, std::clamp(local / duration, 0.0f, 1.0f)) * duration, 0.0f,
                      duration);
  // Items are looked up by position each time: a callback may start new tweens, which can
  // grow the sequence records.
  for (std::size_t i = 0; i < sequences_[record].items.size(); ++i) {
    SequenceItem item = sequences_[record].items[i];
    if (item.done) continue;
    if (time < item.start - kEpsilon) continue;
    if (item.isCallback) {
      sequences_[record].items[i].done = true;
      TweenCallback& cb = sequences_[record].callbacks[item.callback];
      if (cb) Guarded("a sequence callback", [&] { cb(); });
      if (!data_[index].alive) return;  // the callback killed the sequence
      continue;
    }
    Data& d = data_[item.tween];
    const float itemLocal = time - item.start - d.delay;
    if (itemLocal < -kEpsilon) continue;
    if (Sample(item.tween, std::max(itemLocal, 0.0f))) {
      sequences_[record].items[i].done = true;
      TweenCallback action = std::move(callbacks_[item.tween]);
      if (action) Guarded("a tween completion", [&] { action(); });
      if (!data_[index].alive) return;
    }
  }
}

void TweenSystem::Complete(std::uint32_t index) {
  TweenCallback action = std::move(callbacks_[index]);
  Release(index);
  if (action) Guarded("a tween completion", [&] { action(); });
}

void TweenSystem::Advance(float dt, std::uint64_t frame) {
  frame_ = frame;
  // Tweens made while this runs (in completion actions) start advancing next frame.
  scratch_.assign(active_.begin(), active_.end());
  for (std::uint32_t index : scratch_) {
    Data& d = data_[index];
    if (!d.alive || d.inSequence || d.createdFrame >= frame) continue;
    if (d.kind != Kind::Sequence && !Target(d)) {
      Release(index);  // the target was destroyed: end quietly
      continue;
    }
    d.elapsed += dt;
    if (d.elapsed < d.delay - kEpsilon) continue;
    const std::uint32_t generation = d.generation;
    const float local = std::max(d.elapsed - d.delay, 0.0f);
    // Sample may run callbacks that make tweens and move data_, so d is not used after it.
    if (Sample(index, local) && data_[index].alive && data_[index].generation == generation)
      Complete(index);
  }
  active_.erase(
      std::remove_if(active_.begin(), active_.end(),
                     [&](std::uint32_t i) { return !data_[i].alive || data_[i].inSequence; }),
      active_.end());
}

void TweenSystem::Rewind(const Object& target) {
  const HandleId id = target.handle();
  Object* object = HandleTable::Resolve(id);
  for (std::uint32_t index : active_) {
    Data& d = data_[index];
    if (!d.alive || d.inSequence || d.kind == Kind::Sequence || !(d.target == id)) continue;
    if (object) RestoreStart(d, *object);
    Release(index);
  }
}

void TweenSystem::Kill(const Object& target) {
  const HandleId id = target.handle();
  for (std::uint32_t index : active_) {
    Data& d = data_[index];
    if (d.alive && !d.inSequence && d.target == id) Release(index);
  }
}

std::size_t TweenSystem::CountFor(const Object& target) const {
  std::size_t n = 0;
  for (std::uint32_t index : active_)
    if (data_[index].alive && data_[index].target == target.handle()) ++n;
  return n;
}

}  // namespace pieces
