// The component registry: every component type declares its fields (by the names used in
// the code) and the operations that buttons and editor controls may invoke. Scene loading,
// trace dumps and Instantiate all work through it.
//
//   void BoltSortGameManager::Reflect(TypeBuilder<BoltSortGameManager>& t) {
//     t.Field("winPanel", &BoltSortGameManager::winPanel);
//     t.Operation("NextLevel", &BoltSortGameManager::NextLevel);
//   }
//   ComponentRegistry::Register<BoltSortGameManager>("BoltSortGameManager");
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.h"

namespace pieces {

class Component;
class GameObject;
class Material;
struct Mesh;
class AudioClip;
struct Font;
using Json = nlohmann::json;

// Maps originals to copies while a tree is instantiated. Every pair is added before the
// first look-up (the copy is made, then its references are pointed into it), so the pairs
// are kept in a flat list, sorted once when first looked up: a tree of a few dozen objects
// and components costs one allocation, not one per pair.
class RemapTable {
 public:
  void Add(HandleId from, Object* to) {
    pairs_.push_back({Key(from), to});
    sorted_ = false;
  }
  Object* Find(HandleId id) const {
    if (!sorted_) Sort();
    const std::uint64_t key = Key(id);
    const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                     [](const Pair& p, std::uint64_t k) { return p.key < k; });
    return it != pairs_.end() && it->key == key ? it->to : nullptr;
  }
  bool Empty() const { return pairs_.empty(); }
  // Empty again, its room kept for the next copy.
  void Clear() {
    pairs_.clear();
    sorted_ = true;
  }

 private:
  struct Pair {
    std::uint64_t key;
    Object* to;
  };
  static std::uint64_t Key(HandleId id) {
    return (static_cast<std::uint64_t>(id.generation) << 32) | id.index;
  }
  // Each original is added once (a handle names one object or component).
  void Sort() const {
    std::sort(pairs_.begin(), pairs_.end(),
              [](const Pair& a, const Pair& b) { return a.key < b.key; });
    sorted_ = true;
  }
  mutable std::vector<Pair> pairs_;
  mutable bool sorted_ = true;
};

// What a field reads from outside the scene file: other objects, templates, assets.
class ReadResolver {
 public:
  virtual ~ReadResolver() = default;
  // An object by path within the file being read; nullptr with a reason when missing.
  virtual GameObject* ResolveObject(std::string_view path, std::string& why) = 0;
  virtual GameObject* ResolveTemplate(std::string_view name, std::string& why) = 0;
  virtual Material* ResolveMaterial(std::string_view name, std::string& why) = 0;
  virtual const Mesh* ResolveMesh(std::string_view name, std::string& why) = 0;
  virtual AudioClip* ResolveClip(std::string_view name, std::string& why) = 0;
  virtual const Font* ResolveFont(std::string_view name, std::string& why) = 0;
};

// Collects problems while fields are read. References are resolved after every object of
// the file exists, so they are queued here.
class ReadContext {
 public:
  explicit ReadContext(ReadResolver& resolver) : resolver_(resolver) {}
  ReadResolver& resolver() { return resolver_; }

  // Where the value being read lives: "file: object "A/B", BoltSortGameManager.winPanel".
  std::string location;
  void Error(std::string_view expected, std::string_view found);
  void ErrorText(std::string text) { errors_.push_back(std::move(text)); }
  void Defer(std::function<void(ReadContext&)> resolve) {
    deferred_.push_back({location, std::move(resolve)});
  }
  // Runs the queued resolutions, each under the location it was queued from.
  void ResolveDeferred();
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  ReadResolver& resolver_;
  struct Deferred {
    std::string location;
    std::function<void(ReadContext&)> resolve;
  };
  std::vector<Deferred> deferred_;
  std::vector<std::string> errors_;
};

// A value type a field can hold.
class FieldType {
 public:
  virtual ~FieldType() = default;
  // For messages: "an integer", "a list of references to objects".
  virtual std::string Describe() const = 0;
  virtual void Read(const Json& in, void* value, ReadContext& ctx) const = 0;
  virtual void Write(const void* value, Json& out) const = 0;
  // Points references to objects of an instantiated tree at their copies.
  virtual void Remap(void* /*value*/, const RemapTable& /*table*/) const {}
};

struct FieldInfo {
  std::string name;
  const FieldType* type;
  // Where the field is within its object: every field is found by the same addition, so a
  // registered field costs a row of data and no code of its own.
  std::ptrdiff_t offset;
  void* Address(void* object) const { return static_cast<char*>(object) + offset; }
};

struct OperationInfo {
  std::string name;
  void (Component::*method)();
};

// The fields of a component or of a plain record, in declaration order.
struct TypeInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  const FieldInfo* FindField(std::string_view name) const;
  const OperationInfo* FindOperation(std::string_view name) const;
};

// The frame steps a component type has (World::Step): those it overrides. The frame visits a
// component only for the steps of its type, so data (a tile's kind) and behaviour that only
// starts (a stack that lays out its slots) cost nothing in the frames after.
struct FrameSteps {
  bool start = true;
  bool update = true;
  bool lateUpdate = true;
  constexpr bool Any() const { return start || update || lateUpdate; }
};

// Whether T overrides a step of Component: &T::Update names Component::Update unless T or a
// base between declares its own. An override this cannot see (a private one) counts as one.
using StepMethod = void (Component::*)();
template <class T>
constexpr bool OverridesStart() {
  if constexpr (requires { &T::Start; })
    return !std::is_same_v<decltype(&T::Start), StepMethod>;
  else
    return true;
}
template <class T>
constexpr bool OverridesUpdate() {
  if constexpr (requires { &T::Update; })
    return !std::is_same_v<decltype(&T::Update), StepMethod>;
  else
    return true;
}
template <class T>
constexpr bool OverridesLateUpdate() {
  if constexpr (requires { &T::LateUpdate; })
    return !std::is_same_v<decltype(&T::LateUpdate), StepMethod>;
  else
    return true;
}
template <class T>
constexpr FrameSteps FrameStepsOf() {
  return {OverridesStart<T>(), OverridesUpdate<T>(), OverridesLateUpdate<T>()};
}

struct ComponentType : TypeInfo {
  std::type_index cppType = typeid(void);
  FrameSteps steps;
  // A new component of this type, or a copy of original when it is given.
  std::unique_ptr<Component> (*make)(const ComponentType& type,
                                     const Component* original) = nullptr;
  std::unique_ptr<Component> Create() const;
  std::unique_ptr<Component> Clone(const Component& original) const;
};

template <class T>
const FieldType& FieldTypeOf();

// The offset of a field in objects of class C. A pointer to a data member holds that offset
// under the C++ ABI of both builds (the Itanium ABI, which WebAssembly's follows); a member
// of a virtual base, whose place differs between objects, does not convert to M C::*.
template <class C, class M>
std::ptrdiff_t FieldOffset(M C::*member) {
  static_assert(sizeof member == sizeof(std::ptrdiff_t));
  std::ptrdiff_t offset;
  std::memcpy(&offset, &member, sizeof offset);
  return offset;
}

void AddField(TypeInfo& info, std::string_view name, const FieldType& type, std::ptrdiff_t offset);
void AddOperation(TypeInfo& info, std::string_view name, void (Component::*method)());

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class M, class B>
  TypeBuilder& Field(std::string_view name, M B::*member) {
    static_assert(std::is_base_of_v<B, C>);
    AddField(info_, name, FieldTypeOf<M>(), FieldOffset<C, M>(member));
    return *this;
  }
  // Operations are those of components: the method is kept as one of Component's.
  template <class B>
  TypeBuilder& Operation(std::string_view name, void (B::*method)()) {
    static_assert(std::is_base_of_v<B, C> && std::is_base_of_v<Component, C>);
    AddOperation(info_, name, static_cast<void (Component::*)()>(method));
    return *this;
  }

 private:
  TypeInfo& info_;
};

class ComponentRegistry {
 public:
  // T has a static Reflect(TypeBuilder<T>&); a base's fields come first when the derived
  // Reflect calls the base's.
  template <class T>
  static const ComponentType& Register(std::string_view name) {
    return RegisterWith<T, T>(name);
  }
  // As Register, with the fields declared by Fields::Reflect.
  template <class T, class Fields>
  static const ComponentType& RegisterWith(std::string_view name) {
    return AddType(name, typeid(T), FrameStepsOf<T>(), &Make<T>, &DescribeFields<T, Fields>);
  }
  static const ComponentType* Find(std::string_view name);
  static const ComponentType* Find(std::type_index type);
  static std::vector<const ComponentType*> All();

 private:
  // Components made here know their type already: no lookup for each one.
  template <class T>
  static std::unique_ptr<Component> Make(const ComponentType& type, const Component* original) {
    std::unique_ptr<T> c =
        original ? std::make_unique<T>(static_cast<const T&>(*original)) : std::make_unique<T>();
    c->type_ = &type;
    return c;
  }
  template <class T, class Fields>
  static void DescribeFields(TypeInfo& info) {
    TypeBuilder<T> builder(info);
    Fields::Reflect(builder);
  }
  // The type registered for cppType, made (and its fields described) if there is none.
  static const ComponentType& AddType(std::string_view name, std::type_index cppType,
                                      FrameSteps steps,
                                      std::unique_ptr<Component> (*make)(const ComponentType&,
                                                                         const Component*),
                                      void (*describe)(TypeInfo&));
  static const ComponentType& Add(std::unique_ptr<ComponentType> type);
};

// Invokes a registered operation of a component; false, with an error line, if the
// component's type has no such operation.
bool InvokeOperation(Component& component, std::string_view operation);

// Registers the engine's own component types (transform, camera, UI, audio, effects,
// colliders). Safe to call more than once.
void RegisterEngineComponents();

}  // namespace pieces
