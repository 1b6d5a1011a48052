// Generation-checked handles: game code keeps objects and components through Ref<T>, which
// tests as none once its target is destroyed, however long the handle is kept.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace pieces {

class Object;

// Thrown when a handle to a destroyed object is dereferenced. The frame loop catches it
// around every step it runs and logs it as an error, so misuse never takes the game down.
class DeadHandleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HandleId {
  std::uint32_t index = 0;  // 0 is never used: a default handle is none
  std::uint32_t generation = 0;
  bool operator==(const HandleId&) const = default;
};

// The table that maps handle indices to live objects. Slots are reused with a new
// generation, so an old handle never reaches a new object.
class HandleTable {
 private:
  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };

 public:
  // The table as it is now, for a loop that resolves many handles in a row (the tween loop):
  // Resolve without finding the table again for each one. Valid until an object is made,
  // which may move the table.
  class View {
   public:
    Object* Resolve(HandleId id) const {
      if (id.index == 0 || id.index >= size_) return nullptr;
      const Slot& slot = slots_[id.index];
      return slot.generation == id.generation ? slot.object : nullptr;
    }

   private:
    friend class HandleTable;
    View(const Slot* slots, std::size_t size) : slots_(slots), size_(size) {}
    const Slot* slots_;
    std::size_t size_;
  };
  static View Current() {
    const auto& slots = Slots();
    return View(slots.data(), slots.size());
  }

  static HandleId Allocate(Object* object);
  static void Release(HandleId id);
  static Object* Resolve(HandleId id) {
    auto& slots = Slots();
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    const Slot& slot = slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
  }
  static std::size_t LiveCount();
  // How many handles have been released so far: a pointer to an object found through a
  // handle is still that object's while this count has not changed since (the tween loop
  // keeps its targets so).
  static std::uint64_t ReleaseCount() { return releases_; }
  // Hands free slots out lowest first from now on: freed in any order during play, they
  // would give the objects made next slots scattered over the whole table.
  static void SortFree();

 private:
  static inline std::uint64_t releases_ = 0;
  // Defined here so that Resolve inlines completely (the tween loop resolves a handle per
  // tween per frame); a function-local static, so it exists before any static Object does.
  static std::vector<Slot>& Slots() {
    static std::vector<Slot> slots(1);
    return slots;
  }
  static std::vector<std::uint32_t>& FreeList();
};

// Base of everything a handle can point at. Copying an object gives the copy a handle of
// its own.
class Object {
 public:
  Object() : handle_(HandleTable::Allocate(this)) {}
  Object(const Object&) : handle_(HandleTable::Allocate(this)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { HandleTable::Release(handle_); }
  HandleId handle() const { return handle_; }

 private:
  HandleId handle_;
};

[[noreturn]] void ThrowDeadHandle(const char* what);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : id_(object ? object->handle() : HandleId{}) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) : id_(other.id()) {}

  // The object, or nullptr when the handle is none or its object was destroyed.
  T* Get() const { return static_cast<T*>(HandleTable::Resolve(id_)); }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const {
    T* object = Get();
    if (!object) ThrowDeadHandle("a handle to a destroyed or missing object was used");
    return object;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Ref& other) const { return id_ == other.id_; }
  bool operator==(const T* other) const { return Get() == other; }
  HandleId id() const { return id_; }
  // Builds a handle from a raw id; the caller knows the id names a T.
  static Ref FromId(HandleId id) {
    Ref ref;
    ref.id_ = id;
    return ref;
  }

 private:
  HandleId id_;
};

}  // namespace pieces
