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

template <class E>
class EnumType final : public FieldType {
 public:
  std::string Describe() const override {
    std::string s = "one of";
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i)
      s += (i ? ", " : " ") + std::string(EnumNames<E>::names[i]);
    return s + " (or its number 0.." + std::to_string(EnumNames<E>::names.size() - 1) + ")";
  }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    const auto& names = EnumNames<E>::names;
    if (in.is_string()) {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == in.get<std::string>()) {
          *static_cast<E*>(value) = static_cast<E>(i);
          return;
        }
    } else if (in.is_number_integer()) {
      const auto n = in.get<std::int64_t>();
      if (n >= 0 && n < static_cast<std::int64_t>(names.size())) {
        *static_cast<E*>(value) = static_cast<E>(n);
        return;
      }
    }
    ctx.Error(Describe(), DescribeJson(in));
  }
  void Write(const void* value, Json& out) const override {
    const auto i = static_cast<std::size_t>(*static_cast<const E*>(value));
    if (i < EnumNames<E>::names.size())
      out = std::string(EnumNames<E>::names[i]);
    else
      out = static_cast<std::int64_t>(i);
  }
};

// The path of an object for dumps: a scene path, or {"template": name} for a template.
Json ReferenceJson(const GameObject* object);
// Reads a reference: null, "Path/In/File", or {"template": "Name"}.
GameObject* ResolveReference(const Json& in, ReadContext& ctx, bool& isNull);

template <class T>
class RefType final : public FieldType {
 public:
  std::string Describe() const override {
    if constexpr (std::is_same_v<T, GameObject>)
      return "a reference to an object (a path, {\"template\": name} or null)";
    else
      return "a reference to an object with a component of this field's type";
  }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    auto* ref = static_cast<Ref<T>*>(value);
    *ref = nullptr;
    if (in.is_null()) return;
    if (!in.is_string() && !in.is_object()) return ctx.Error(Describe(), DescribeJson(in));
    ctx.Defer([ref, in](ReadContext& c) {
      bool isNull = false;
      GameObject* object = ResolveReference(in, c, isNull);
      if (!object) return;
      if constexpr (std::is_same_v<T, GameObject>) {
        *ref = object;
      } else {
        T* component = object->GetComponent<T>();
        if (!component)
          return c.ErrorText(c.location + ": the object \"" + object->name +
                             "\" has no component of the type this field needs");
        *ref = component;
      }
    });
  }
  void Write(const void* value, Json& out) const override {
    const T* target = static_cast<const Ref<T>*>(value)->Get();
    if constexpr (std::is_same_v<T, GameObject>)
      out = ReferenceJson(target);
    else
      out = ReferenceJson(target ? &target->gameObject() : nullptr);
  }
  void Remap(void* value, const RemapTable& table) const override {
    auto* ref = static_cast<Ref<T>*>(value);
    if (Object* copy = table.Find(ref->id())) *ref = static_cast<T*>(copy);
  }
};

template <class T>
class ListType final : public FieldType {
 public:
  std::string Describe() const override { return "a list of " + FieldTypeOf<T>().Describe(); }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    if (!in.is_array()) return ctx.Error(Describe(), DescribeJson(in));
    auto& list = *static_cast<std::vector<T>*>(value);
    list.clear();
    list.resize(in.size());  // sized once: deferred references keep element addresses
    const std::string base = ctx.location;
    for (std::size_t i = 0; i < in.size(); ++i) {
      ctx.location = base + "[" + std::to_string(i) + "]";
      FieldTypeOf<T>().Read(in[i], &list[i], ctx);
    }
    ctx.location = base;
  }
  void Write(const void* value, Json& out) const override {
    const auto& list = *static_cast<const std::vector<T>*>(value);
    out = Json::array();
    for (const T& item : list) {
      Json j;
      FieldTypeOf<T>().Write(&item, j);
      out.push_back(std::move(j));
    }
  }
  void Remap(void* value, const RemapTable& table) const override {
    for (T& item : *static_cast<std::vector<T>*>(value)) FieldTypeOf<T>().Remap(&item, table);
  }
};

// A plain record edited in the editor (a row of a table): read as an object of fields.
template <class T>
class RecordType final : public FieldType {
 public:
  RecordType() {
    TypeBuilder<T> builder(info_);
    T::Reflect(builder);
  }
  std::string Describe() const override { return "an object of fields"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override;
  void Write(const void* value, Json& out) const override {
    out = Json::object();
    for (const FieldInfo& f : info_.fields)
      f.type->Write(f.address(const_cast<void*>(value)), out[f.name]);
  }
  void Remap(void* value, const RemapTable& table) const override {
    for (const FieldInfo& f : info_.fields) f.type->Remap(f.address(value), table);
  }
  const TypeInfo& info() const { return info_; }

 private:
  TypeInfo info_;
};

// Reads the named fields of in into object, reporting unknown names.
void ReadFields(const TypeInfo& info, const Json& in, void* object, ReadContext& ctx);

template <class T>
void RecordType<T>::Read(const Json& in, void* value, ReadContext& ctx) const {
  if (!in.is_object()) return ctx.Error(Describe(), DescribeJson(in));
  ReadFields(info_, in, value, ctx);
}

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
    static const EnumType<T> type;
    return type;
  } else if constexpr (IsRef<T>::value) {
    static const RefType<typename IsRef<T>::Target> type;
    return type;
  } else if constexpr (IsVector<T>::value) {
    static const ListType<typename IsVector<T>::Item> type;
    return type;
  } else if constexpr (Reflectable<T>) {
    static const RecordType<T> type;
    return type;
  } else {
    static_assert(sizeof(T) == 0, "this field type cannot be registered");
  }
}

}  // namespace pieces
