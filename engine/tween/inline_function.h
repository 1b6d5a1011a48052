// A callable with its captures stored inline: no heap allocation, ever. Captures larger
// than the buffer fail to compile, so a hot path can never start allocating by accident.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace pieces {

template <std::size_t Size = 48>
class InlineFunction {
 public:
  InlineFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineFunction>>>
  InlineFunction(F&& f) {  // NOLINT: implicit, so lambdas pass as callbacks
    using Fn = std::decay_t<F>;
    static_assert(sizeof(Fn) <= Size, "capture too large for an inline callback");
    static_assert(alignof(Fn) <= alignof(std::max_align_t));
    new (storage_) Fn(std::forward<F>(f));
    invoke_ = [](void* s) { (*static_cast<Fn*>(s))(); };
    manage_ = [](void* dst, void* src, bool move) {
      if (move) {
        new (dst) Fn(std::move(*static_cast<Fn*>(src)));
        static_cast<Fn*>(src)->~Fn();
      } else {
        static_cast<Fn*>(dst)->~Fn();
      }
    };
  }
  InlineFunction(InlineFunction&& other) noexcept { MoveFrom(other); }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(other);
    }
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return invoke_ != nullptr; }
  void operator()() { invoke_(storage_); }
  void Reset() {
    if (manage_) manage_(storage_, nullptr, false);
    invoke_ = nullptr;
    manage_ = nullptr;
  }

 private:
  void MoveFrom(InlineFunction& other) {
    if (other.manage_) other.manage_(storage_, other.storage_, true);
    invoke_ = other.invoke_;
    manage_ = other.manage_;
    other.invoke_ = nullptr;
    other.manage_ = nullptr;
  }
  alignas(std::max_align_t) unsigned char storage_[Size];
  void (*invoke_)(void*) = nullptr;
  void (*manage_)(void*, void*, bool) = nullptr;
};

}  // namespace pieces
