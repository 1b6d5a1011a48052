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
class GameObject;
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

// Routines are kept in start order, which is the order they resume in, and each owner
// keeps a list of its own: ending an owner's routines (destroyed or deactivated) touches
// only those, whatever the number of routines in the world.
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine's first step now and keeps it until it ends.
  RoutineId Start(Component& owner, Routine routine);
  void Stop(RoutineId id);
  void StopAll(Component& owner);
  // Ends the routines of every component in root's subtree, which has just become inactive.
  // A routine whose step is running (it deactivated its own object) ends once that step
  // returns: it never resumes, even if the object is active again by then.
  void EndRoutinesIn(GameObject& root);
  // Resumes, in start order, every routine whose wait is over.
  void Resume(double now, std::uint64_t frame);
  std::size_t Count() const { return live_; }

  double now() const { return now_; }
  std::uint64_t frame() const { return frame_; }
  // Set by the frame loop before any step of a frame runs.
  void SetClock(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Entry {
    RoutineId id;
    Ref<Component> owner;
    coro::coroutine_handle<Routine::promise_type> handle;  // none once ended
    // The owner's other routines (slots), while this one is in the owner's list.
    std::uint32_t prevOfOwner = kNone;
    std::uint32_t nextOfOwner = kNone;
    bool linked = false;
    bool running = false;  // its step is on the stack
    bool ended = false;    // ended while running: destroyed as soon as the step returns
  };
  void Step(std::uint32_t slot);
  // Ends the routine now, or once its running step returns.
  void End(std::uint32_t slot);
  void Destroy(std::uint32_t slot);
  void Unlink(std::uint32_t slot);
  void EndOwnedBy(Component& owner);
  void Compact();

  std::vector<Entry> pool_;           // by slot; a slot is reused once it left order_
  std::vector<std::uint32_t> order_;  // slots in start order; ended ones until compacted
  std::vector<std::uint32_t> free_;   // slots out of order_
  std::size_t live_ = 0;              // routines not ended
  std::size_t endedInOrder_ = 0;      // ended routines still in order_
  int resuming_ = 0;                  // Resume is on the stack: order_ must not move
  std::uint64_t nextId_ = 1;
  double now_ = 0.0;
  std::uint64_t frame_ = 0;
};

}  // namespace pieces
