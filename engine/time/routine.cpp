#include "engine/time/routine.h"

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
  for (Entry& e : entries_)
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
  const RoutineId id{nextId_++};
  entries_.push_back({id, Ref<Component>(&owner), handle});
  Step(entries_.back());
  return id;
}

void RoutineScheduler::Step(Entry& entry) {
  // The entry may move while the routine runs (a routine may start others), so work on
  // copies and look the entry up again afterwards.
  const RoutineId id = entry.id;
  auto handle = entry.handle;
  running_.push_back(id);
  handle.resume();
  running_.pop_back();
  for (Entry& e : entries_) {
    if (e.id == id) {
      if (e.handle && e.handle.done()) Finish(e);
      return;
    }
  }
}

void RoutineScheduler::Finish(Entry& entry) {
  if (!entry.handle) return;
  auto& p = entry.handle.promise();
  if (p.error) {
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& e) {
      Log::Error(std::string("A routine ended with an error: ") + e.what());
    } catch (...) {
      Log::Error("A routine ended with an unknown error");
    }
  }
  entry.handle.destroy();
  entry.handle = {};
}

void RoutineScheduler::Stop(RoutineId id) {
  for (Entry& e : entries_)
    if (e.id == id && e.handle && !running(e)) {
      e.handle.destroy();
      e.handle = {};
    } else if (e.id == id) {
      e.owner = nullptr;  // ends once its current step returns
    }
}

bool RoutineScheduler::running(const Entry& e) const {
  for (const RoutineId& id : running_)
    if (id == e.id) return true;
  return false;
}

void RoutineScheduler::StopAll(const Component& owner) {
  for (Entry& e : entries_) {
    if (e.owner.Get() != &owner) continue;
    if (running(e)) {
      e.owner = nullptr;
    } else if (e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

void RoutineScheduler::EndOrphans() {
  for (Entry& e : entries_) {
    if (!e.handle || running(e)) continue;
    Component* owner = e.owner.Get();
    if (!owner || !owner->gameObject().activeInHierarchy()) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

void RoutineScheduler::Resume(double now, std::uint64_t frame) {
  SetClock(now, frame);
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A routine that falls behind (long frames) catches up on its chain of timed waits
    // within the frame, so its rhythm does not depend on the frame rate.
    for (int guard = 0; guard < 10000; ++guard) {
      Entry& e = entries_[i];
      if (!e.handle) break;
      Component* owner = e.owner.Get();
      if (!owner || !owner->gameObject().activeInHierarchy()) {
        e.handle.destroy();
        e.handle = {};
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
      Step(e);
      if (!entries_[i].handle || entries_[i].handle.promise().waitingFrame) break;
    }
  }
  Compact();
}

void RoutineScheduler::Compact() {
  if (!running_.empty()) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].handle && !entries_[i].owner.Get()) {
      entries_[i].handle.destroy();
      entries_[i].handle = {};
    }
    if (entries_[i].handle) entries_[out++] = entries_[i];
  }
  entries_.resize(out);
}

std::size_t RoutineScheduler::Count() const {
  std::size_t n = 0;
  for (const Entry& e : entries_)
    if (e.handle) ++n;
  return n;
}

}  // namespace pieces
