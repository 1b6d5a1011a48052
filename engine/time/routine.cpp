#include "engine/time/routine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/object.h"
#include "engine/log/log.h"

namespace pieces {

namespace {
// Frame times are sums of floating-point durations: 60 frames of 1/120 s must make 0.5 s.
constexpr double kTimeTolerance = 1e-6;
}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

void WaitSeconds::await_suspend(coro::coroutine_handle<Routine::promise_type> handle) const {
  auto& p = handle.promise();
  const double s = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
  p.due = p.clock + s;
  p.waitingFrame = false;
  p.waitFrame = p.scheduler ? p.scheduler->frame() : 0;
}

void WaitNextFrame::await_suspend(coro::coroutine_handle<Routine::promise_type> handle) const {
  auto& p = handle.promise();
  p.waitingFrame = true;
  p.waitFrame = p.scheduler ? p.scheduler->frame() : 0;
}

RoutineScheduler::~RoutineScheduler() {
  for (Entry& e : pool_)
    if (e.handle) e.handle.destroy();
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine) {
  auto handle = routine.handle_;
  routine.handle_ = {};
  if (!handle) return {};
  auto& p = handle.promise();
  p.scheduler = this;
  p.clock = now_;
  p.due = now_;
  p.waitFrame = frame_;
  // Routines started and ended outside the frame loop are dropped here too, once they are
  // most of the list, so the list never grows without bound.
  if (resuming_ == 0 && endedInOrder_ > 64 && endedInOrder_ * 2 > order_.size()) Compact();
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
    pool_[slot] = Entry{};
  } else {
    slot = static_cast<std::uint32_t>(pool_.size());
    pool_.emplace_back();
  }
  const RoutineId id{nextId_++};
  Entry& e = pool_[slot];
  e.id = id;
  e.owner = &owner;
  e.handle = handle;
  e.nextOfOwner = owner.routineHead_;
  if (owner.routineHead_ != kNone) pool_[owner.routineHead_].prevOfOwner = slot;
  owner.routineHead_ = slot;
  e.linked = true;
  order_.push_back(slot);
  ++live_;
  Step(slot);
  return id;
}

void RoutineScheduler::Step(std::uint32_t slot) {
  // The pool may grow while the routine runs (a routine may start others): work on a copy
  // of the handle and find the entry again afterwards.
  auto handle = pool_[slot].handle;  // not const: libc++ 13 resumes only non-const handles
  pool_[slot].running = true;
  handle.resume();
  Entry& e = pool_[slot];
  e.running = false;
  if (handle.done()) {
    if (auto& p = handle.promise(); p.error) {
      try {
        std::rethrow_exception(p.error);
      } catch (const std::exception& error) {
        Log::Error(std::string("A routine ended with an error: ") + error.what());
      } catch (...) {
        Log::Error("A routine ended with an unknown error");
      }
    }
    Destroy(slot);
  } else if (e.ended) {
    Destroy(slot);
  }
}

void RoutineScheduler::End(std::uint32_t slot) {
  Unlink(slot);
  Entry& e = pool_[slot];
  if (!e.handle) return;
  if (e.running) {
    e.ended = true;  // a frame on the stack cannot be destroyed; Step does it on return
    return;
  }
  Destroy(slot);
}

void RoutineScheduler::Destroy(std::uint32_t slot) {
  Unlink(slot);
  Entry& e = pool_[slot];
  if (!e.handle) return;
  auto handle = e.handle;
  e.handle = {};
  e.ended = false;
  --live_;
  ++endedInOrder_;
  handle.destroy();  // last: the routine's locals go now, and the pool may move meanwhile
}

void RoutineScheduler::Unlink(std::uint32_t slot) {
  Entry& e = pool_[slot];
  if (!e.linked) return;
  e.linked = false;
  // An owner freed without StopAll took its list with it: nothing to mend.
  Component* owner = e.owner.Get();
  if (!owner) return;
  if (e.prevOfOwner != kNone)
    pool_[e.prevOfOwner].nextOfOwner = e.nextOfOwner;
  else
    owner->routineHead_ = e.nextOfOwner;
  if (e.nextOfOwner != kNone) pool_[e.nextOfOwner].prevOfOwner = e.prevOfOwner;
  e.prevOfOwner = kNone;
  e.nextOfOwner = kNone;
}

void RoutineScheduler::Stop(RoutineId id) {
  // Start order is id order.
  const auto it = std::lower_bound(
      order_.begin(), order_.end(), id.value,
      [&](std::uint32_t slot, std::uint64_t value) { return pool_[slot].id.value < value; });
  if (it != order_.end() && pool_[*it].id == id) End(*it);
}

void RoutineScheduler::StopAll(Component& owner) {
  EndOwnedBy(owner);
}

void RoutineScheduler::EndOwnedBy(Component& owner) {
  // End unlinks the entry, so the head moves on each time.
  while (owner.routineHead_ != kNone) End(owner.routineHead_);
}

void RoutineScheduler::EndRoutinesIn(GameObject& root) {
  if (live_ == 0) return;
  // By index, reading the lists again each time: a routine's locals go as it ends.
  for (std::size_t i = 0; i < root.Components().size(); ++i) EndOwnedBy(*root.Components()[i]);
  const Transform& t = root.transform();
  for (std::size_t i = 0; i < t.Children().size(); ++i)
    EndRoutinesIn(t.Children()[i]->gameObject());
}

void RoutineScheduler::Resume(double now, std::uint64_t frame) {
  SetClock(now, frame);
  ++resuming_;
  // Routines started while this runs are appended and wait for the next frame.
  const std::size_t count = order_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t slot = order_[i];
    // A routine that falls behind (long frames) catches up on its chain of timed waits
    // within the frame, so its rhythm does not depend on the frame rate.
    for (int guard = 0; guard < 10000; ++guard) {
      Entry& e = pool_[slot];
      if (!e.handle || e.running) break;
      Component* owner = e.owner.Get();
      if (!owner || !owner->gameObject().activeInHierarchy()) {
        End(slot);
        break;
      }
      auto& p = e.handle.promise();
      const bool sameFrame = p.waitFrame >= frame;
      if (p.waitingFrame) {
        if (sameFrame) break;
        p.clock = now;
      } else {
        if (now < p.due - kTimeTolerance) break;
        // The first step after a wait set in this frame waits for a later frame, unless the
        // wait follows another and is itself already due (catching up).
        if (sameFrame && !(guard > 0 && p.due > p.clock)) break;
        p.clock = p.due;
      }
      Step(slot);
      const Entry& after = pool_[slot];
      if (!after.handle || after.handle.promise().waitingFrame) break;
    }
  }
  --resuming_;
  if (resuming_ == 0) Compact();
}

void RoutineScheduler::Compact() {
  if (endedInOrder_ == 0) return;
  std::size_t out = 0;
  for (const std::uint32_t slot : order_) {
    if (pool_[slot].handle)
      order_[out++] = slot;
    else
      free_.push_back(slot);
  }
  order_.resize(out);
  endedInOrder_ = 0;
}

}  // namespace pieces
