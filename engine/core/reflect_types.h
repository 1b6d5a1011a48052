// The value types that registered fields may hold, and how each is read from and written
// to scene data. Included by the files that register component types.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"

namespace pieces {

// Names of an enumeration's values, numbered from 0:
//   template <> struct EnumNames<SoundManager::Sound> {
//     static constexpr std::array<std::string_view, 9> names = {"TicketPurchase", ...};
//   };
template <class E>
struct EnumNames;

std::string DescribeJson(const Json& value);  // "the string \"x\"", "a number 3.5", ...

namespace detail {

template <class T>
class IntegerType final : public FieldType {
 public:
  std::string Describe() const override {
    return sizeof(T) == 8 ? "a 64-bit integer" : "a 32-bit integer";
  }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (in.is_number_integer()) {
      if (in.is_number_unsigned()
              ? in.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
              : (in.get<std::int64_t>() < std::numeric_limits<T>::min() ||
                 in.get<std::int64_t>() > std::numeric_limits<T>::max()))
        return ctx.Error(Describe() + " (a number that fits)", DescribeJson(in));
      *static_cast<T*>(value) = static_cast<T>(in.get<std::int64_t>());
      return;
    }
    ctx.Error(Describe(), DescribeJson(in));
  }
  void Write(const void* value, Json& out) const override { out = *static_cast<const T*>(value); }
};

template <class T>
class FloatType final : public FieldType {
 public:
  std::string Describe() const override { return "a number"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (!in.is_number()) return ctx.Error(Describe(), DescribeJson(in));
    const double d = in.get<double>();
    // Checked before the cast: converting a double beyond T's range is undefined.
    if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<T>::max()))
      return ctx.Error("a finite number that fits", DescribeJson(in));
    *static_cast<T*>(value) = static_cast<T>(d);
  }
  void Write(const void* value, Json& out) const override { out = *static_cast<const T*>(value); }
};

class BoolType final : public FieldType {
 public:
  std::string Describe() const override { return "true or false"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (!in.is_boolean()) return ctx.Error(Describe(), DescribeJson(in));
    *static_cast<bool*>(value) = in.get<bool>();
  }
  void Write(const void* value, Json& out) const override {
    out = *static_cast<const bool*>(value);
  }
};

class StringType final : public FieldType {
 public:
  std::string Describe() const override { return "a string"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (!in.is_string()) return ctx.Error(Describe(), DescribeJson(in));
    *static_cast<std::string*>(value) = in.get<std::string>();
  }
  void Write(const void* value, Json& out) const override {
    out = *static_cast<const std::string*>(value);
  }
};

template <int N>
class VectorType final : public FieldType {
 public:
  using V = glm::vec<N, float, glm::defaultp>;
  std::string Describe() const override { return "a list of " + std::to_string(N) + " numbers"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (!in.is_array() || in.size() != N) return ctx.Error(Describe(), DescribeJson(in));
    V v;
    for (int i = 0; i < N; ++i) {
      const Json& item = in[static_cast<std::size_t>(i)];
      // Range checked on the double: converting one beyond a float's range is undefined.
      const double d = item.is_number() ? item.get<double>() : 0.0;
      if (!item.is_number() || !std::isfinite(d) ||
          std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return ctx.Error(Describe(), DescribeJson(in));
      v[i] = static_cast<float>(d);
    }
    *static_cast<V*>(value) = v;
  }
  void Write(const void* value, Json& out) const override {
    const V& v = *static_cast<const V*>(value);
    out = Json::array();
    for (int i = 0; i < N; ++i) out.push_back(v[i]);
  }
};

// An enumeration: its names, and the size and signedness of its values. One class for every
// enumeration, told these when made, so that each enumeration adds data and no code.
class EnumType final : public FieldType {
 public:
  EnumType(const std::string_view* names, std::size_t count, std::size_t size, bool isSigned)
      : names_(names), count_(count), size_(size), signed_(isSigned) {}
  std::string Describe() const override;
  void Read(const Json& in, void* value, ReadContext& ctx) const override;
  void Write(const void* value, Json& out) const override;

 private:
  std::int64_t Load(const void* value) const;
  void Store(void* value, std::int64_t n) const;
  const std::string_view* names_;
  std::size_t count_;
  std::size_t size_;
  bool signed_;
};

// The path of an object for dumps: a scene path, or {"template": name} for a template.
Json ReferenceJson(const GameObject* object);
// Reads a reference: null, "Path/In/File", or {"template": "Name"}.
GameObject* ResolveReference(const Json& in, ReadContext& ctx, bool& isNull);

// A Ref<T> is its handle alone, whatever T is: one class reads, writes and remaps them all.
static_assert(std::is_standard_layout_v<Ref<Object>> && sizeof(Ref<Object>) == sizeof(HandleId));

// The component of type T on an object, as the object a handle names.
template <class T>
Object* FindComponentOn(GameObject& object) {
  return object.GetComponent<T>();
}

// A reference to an object (findComponent null) or to a component of a type on an object.
class RefType final : public FieldType {
 public:
  explicit RefType(Object* (*findComponent)(GameObject&)) : findComponent_(findComponent) {}
  std::string Describe() const override;
  void Read(const Json& in, void* value, ReadContext& ctx) const override;
  void Write(const void* value, Json& out) const override;
  void Remap(void* value, const RemapTable& table) const override;

 private:
  Object* (*findComponent_)(GameObject&);
};

// What a list field does with its std::vector<T>, and T's field type.
struct ListOps {
  const FieldType& (*item)();
  std::size_t (*size)(const void* list);
  void* (*at)(void* list, std::size_t i);
  void (*reset)(void* list, std::size_t size);  // to size items made new
};

template <class T>
struct VectorOps {
  static std::size_t Size(const void* list) {
    return static_cast<const std::vector<T>*>(list)->size();
  }
  static void* At(void* list, std::size_t i) { return &(*static_cast<std::vector<T>*>(list))[i]; }
  static void Reset(void* list, std::size_t size) {
    auto& items = *static_cast<std::vector<T>*>(list);
    items.clear();
    items.resize(size);
  }
  static constexpr ListOps ops = {&FieldTypeOf<T>, &Size, &At, &Reset};
};

class ListType final : public FieldType {
 public:
  explicit ListType(const ListOps& ops) : ops_(ops) {}
  std::string Describe() const override;
  void Read(const Json& in, void* value, ReadContext& ctx) const override;
  void Write(const void* value, Json& out) const override;
  void Remap(void* value, const RemapTable& table) const override;

 private:
  const ListOps& ops_;
};

// A plain record edited in the editor (a row of a table): read as an object of fields.
class RecordType final : public FieldType {
 public:
  template <class T>
  explicit RecordType(const T* /*tag*/) {
    TypeBuilder<T> builder(info_);
    T::Reflect(builder);
  }
  std::string Describe() const override { return "an object of fields"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override;
  void Write(const void* value, Json& out) const override;
  void Remap(void* value, const RemapTable& table) const override;
  const TypeInfo& info() const { return info_; }

 private:
  TypeInfo info_;
};

// Reads the named fields of in into object, reporting unknown names.
void ReadFields(const TypeInfo& info, const Json& in, void* object, ReadContext& ctx);

template <class T>
concept Reflectable = requires(TypeBuilder<T>& b) {
  T::Reflect(b);
};
template <class T>
concept NamedEnum = std::is_enum_v<T> && requires {
  EnumNames<T>::names;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Item = T;
};

const FieldType& MaterialFieldType();
const FieldType& MeshFieldType();
const FieldType& ClipFieldType();
const FieldType& FontFieldType();

}  // namespace detail

template <class T>
const FieldType& FieldTypeOf() {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>) {
    static const BoolType type;
    return type;
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
    static const IntegerType<T> type;
    return type;
  } else if constexpr (std::is_floating_point_v<T>) {
    static const FloatType<T> type;
    return type;
  } else if constexpr (std::is_same_v<T, std::string>) {
    static const StringType type;
    return type;
  } else if constexpr (std::is_same_v<T, glm::vec2>) {
    static const VectorType<2> type;
    return type;
  } else if constexpr (std::is_same_v<T, glm::vec3>) {
    static const VectorType<3> type;
    return type;
  } else if constexpr (std::is_same_v<T, glm::vec4>) {
    static const VectorType<4> type;
    return type;
  } else if constexpr (std::is_same_v<T, Material*>) {
    return MaterialFieldType();
  } else if constexpr (std::is_same_v<T, const Mesh*>) {
    return MeshFieldType();
  } else if constexpr (std::is_same_v<T, AudioClip*>) {
    return ClipFieldType();
  } else if constexpr (std::is_same_v<T, const Font*>) {
    return FontFieldType();
  } else if constexpr (NamedEnum<T>) {
    static const EnumType type(EnumNames<T>::names.data(), EnumNames<T>::names.size(), sizeof(T),
                               std::is_signed_v<std::underlying_type_t<T>>);
    return type;
  } else if constexpr (IsRef<T>::value) {
    using Target = typename IsRef<T>::Target;
    if constexpr (std::is_same_v<Target, GameObject>) {
      static const RefType type(nullptr);
      return type;
    } else {
      static const RefType type(&FindComponentOn<Target>);
      return type;
    }
  } else if constexpr (IsVector<T>::value) {
    static const ListType type(VectorOps<typename IsVector<T>::Item>::ops);
    return type;
  } else if constexpr (Reflectable<T>) {
    static const RecordType type(static_cast<const T*>(nullptr));
    return type;
  } else {
    static_assert(sizeof(T) == 0, "this field type cannot be registered");
  }
}

}  // namespace pieces
