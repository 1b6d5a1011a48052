// Timed routines: C++20 coroutines owned by a component.
//
//   Routine Blink() { for (;;) { Toggle(); co_await Wait(0.5); } }
//   StartRoutine(*this, Blink());
//
// Starting a routine runs its first step at once, up to its first wait. A wait started in
// frame F is measured from F and resumes in the first later frame at which the time since
// F has reached it. A wait that follows another is measured from the moment the previous
// one was due, so a routine keeps its rhythm at any frame rate. A routine ends when its
// owner is destroyed or the owner's object becomes inactive.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "engine/core/handle.h"
#include "engine/time/coroutine.h"

namespace pieces {

class Component;
class RoutineScheduler;

class Routine {
 public:
  struct promise_type {
    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::exception_ptr error;
    RoutineScheduler* scheduler = nullptr;
    double clock = 0.0;  // the routine's own time: when its last wait was due
    double due = 0.0;
    std::uint64_t waitFrame = 0;
    bool waitingFrame = false;
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

 private:
  friend class RoutineScheduler;
  explicit Routine(coro::coroutine_handle<promise_type> handle) : handle_(handle) {}
  coro::coroutine_handle<promise_type> handle_;
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<Routine::promise_type> handle) const;
  void await_resume() const noexcept {}
};

struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<Routine::promise_type> handle) const;
  void await_resume() const noexcept {}
};

inline WaitSeconds Wait(double seconds) {
  return {seconds};
}
inline WaitNextFrame NextFrame() {
  return {};
}

struct RoutineId {
  std::uint64_t value = 0;
  bool operator==(const RoutineId&) const = default;
};

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine's first step now and keeps it until it ends.
  RoutineId Start(Component& owner, Routine routine);
  void Stop(RoutineId id);
  void StopAll(const Component& owner);
  // Ends the routines whose owners were destroyed or are no longer active.
  void EndOrphans();
  // Resumes, in start order, every routine whose wait is over.
  void Resume(double now, std::uint64_t frame);
  std::size_t Count() const;

  double now() const { return now_; }
  std::uint64_t frame() const { return frame_; }
  // Set by the frame loop before any step of a frame runs.
  void SetClock(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
  }

 private:
  struct Entry {
    RoutineId id;
    Ref<Component> owner;
    coro::coroutine_handle<Routine::promise_type> handle;
  };
  void Step(Entry& entry);
  void Finish(Entry& entry);
  bool running(const Entry& e) const;
  void Compact();
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
  double now_ = 0.0;
  std::uint64_t frame_ = 0;
  std::vector<RoutineId> running_;  // routines whose step is on the stack, innermost last
};

}  // namespace pieces
