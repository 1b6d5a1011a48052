/*
 * Keeps the table of registered component types and turns their fields into JSON and back.
 * Registration comes first: AddType fills a ComponentType through its describe callback, and Add
 * stores it and indexes it by C++ type. Reading walks a JSON object by key, finds each FieldInfo,
 * and hands the value to that field's FieldType, which recurses for lists and records. Problems
 * are gathered in the ReadContext instead of stopping the read. References to objects are only
 * queued during that walk, so ResolveDeferred must run afterwards, while the objects read into are
 * still in place.
 */
#include "engine/core/reflect.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/audio/audio.h"
#include "engine/core/reflect_types.h"
#include "engine/log/log.h"
#include "engine/render/assets.h"

namespace pieces {

namespace {
// Every object made looks its components' types up by C++ type, so that is a hash.
std::unordered_map<std::type_index, const ComponentType*>& ByCppType() {
  // The pointers here are borrowed from Types(), which owns the entries. Being a function static,
  // the map is built on first use, so it is ready even when a type is registered during static
  // initialisation.
  static std::unordered_map<std::type_index, const ComponentType*> map;
  return map;
}

std::vector<std::unique_ptr<ComponentType>>& Types() {
  // Held by unique_ptr so that an entry keeps its address when the vector grows: the map above and
  // the type_ of each component made by Make point straight at it.
  static std::vector<std::unique_ptr<ComponentType>> types;
  return types;
}
}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  // A linear search in declaration order, so the first of two fields with one name wins. The
  // pointer returned goes stale if AddField later makes the vector grow.
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view n) const {
  for (const OperationInfo& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

std::unique_ptr<Component> ComponentType::Create() const {
  // The null original tells Make to default-construct the component.
  return make(*this, nullptr);
}

std::unique_ptr<Component> ComponentType::Clone(const Component& original) const {
  // Make casts original to its own class without a check, so original must really be of the class
  // this type was registered for.
  return make(*this, &original);
}

void AddField(TypeInfo& info, std::string_view name, const FieldType& type, std::ptrdiff_t offset) {
  // Only the address of type is kept, so it must outlive the registry. FieldTypeOf meets this by
  // returning function statics.
  info.fields.push_back({std::string(name), &type, offset});
}

void AddOperation(TypeInfo& info, std::string_view name, void (Component::*method)()) {
  info.operations.push_back({std::string(name), method});
}

const ComponentType& ComponentRegistry::AddType(
    std::string_view name, std::type_index cppType, FrameSteps steps,
    std::unique_ptr<Component> (*make)(const ComponentType&, const Component*),
    void (*describe)(TypeInfo&)) {
  // Registering a class again gives back the first entry; the new name and steps are ignored and
  // describe is not run, so fields are not added twice.
  if (const ComponentType* existing = Find(cppType)) return *existing;
  auto type = std::make_unique<ComponentType>();
  type->name = std::string(name);
  type->cppType = cppType;
  type->steps = steps;
  type->make = make;
  // Fields are described before Add publishes the type, so a look-up does not find it half filled.
  describe(*type);
  return Add(std::move(type));
}

const ComponentType& ComponentRegistry::Add(std::unique_ptr<ComponentType> type) {
  auto& types = Types();
  // The same class registered again is found by its C++ type before it gets here; another
  // class under a taken name would be lost quietly, and scenes naming it would make the first.
  for (auto& existing : types)
    if (existing->name == type->name)
      throw std::logic_error("the component name \"" + type->name +
                             "\" is registered already, for another class");
  types.push_back(std::move(type));
  // Read back through types, because type was emptied by the move above.
  ByCppType().emplace(types.back()->cppType, types.back().get());
  return *types.back();
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  for (const auto& t : Types())
    if (t->name == name) return t.get();
  return nullptr;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) {
  const auto& map = ByCppType();
  auto it = map.find(type);
  return it == map.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() {
  std::vector<const ComponentType*> out;
  for (const auto& t : Types()) out.push_back(t.get());
  return out;
}

bool InvokeOperation(Component& component, std::string_view operation) {
  const ComponentType* type = component.type();
  // A component without a type is handled like one whose type lacks the operation. Taking the
  // operation from the component's own type is also what makes the member pointer call valid: the
  // method belongs to that class or one of its bases.
  const OperationInfo* op = type ? type->FindOperation(operation) : nullptr;
  if (!op) {
    Log::Error("The component " + std::string(component.TypeName()) + " has no operation \"" +
               std::string(operation) + "\"");
    return false;
  }
  (component.*op->method)();
  return true;
}

// ---------------------------------------------------------------- reading

void ReadContext::Error(std::string_view expected, std::string_view found) {
  errors_.push_back(location + ": expected " + std::string(expected) + ", found " +
                    std::string(found));
}

void ReadContext::ResolveDeferred() {
  // Each queued entry overwrites location with its own, so the caller's is put back at the end.
  const std::string saved = location;
  // Resolving may queue more (a template read on demand), so walk by index.
  for (std::size_t i = 0; i < deferred_.size(); ++i) {
    location = deferred_[i].location;
    // Moved out before the call: if the resolution queues more, deferred_ may reallocate, and a
    // function still stored in it would be moved while running.
    auto resolve = std::move(deferred_[i].resolve);
    resolve(*this);
  }
  deferred_.clear();
  location = saved;
}

std::string DescribeJson(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::string:
      // dump() adds the quotes and escapes, so the text Box is reported as: the string "Box".
      return "the string " + v.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "the number " + v.dump();
    case Json::value_t::array:
      return "a list of " + std::to_string(v.size());
    case Json::value_t::object:
      return "an object";
    default:
      return "a value of another kind";
  }
}

void detail::ReadFields(const TypeInfo& info, const Json& in, void* object, ReadContext& ctx) {
  // Each key is appended to this base, not to the previous location, so siblings do not pile up:
  // "a.x" is followed by "a.y". Fields that the JSON does not mention keep the value they had.
  const std::string base = ctx.location;
  for (auto it = in.begin(); it != in.end(); ++it) {
    const FieldInfo* field = info.FindField(it.key());
    ctx.location = base + "." + it.key();
    if (!field) {
      std::string known;
      for (const FieldInfo& f : info.fields) known += (known.empty() ? "" : ", ") + f.name;
      // Reported under base, since the unknown key names no place in the object; the remaining
      // keys are still read.
      ctx.ErrorText(base + ": " + info.name + " has no field \"" + it.key() +
                    "\" (its fields: " + (known.empty() ? "none" : known) + ")");
      continue;
    }
    field->type->Read(it.value(), field->Address(object), ctx);
  }
  ctx.location = base;
}

Json detail::ReferenceJson(const GameObject* object) {
  if (!object) return nullptr;
  // A negative build index marks the scene that holds templates. Outside it the plain path is
  // enough.
  if (object->scene().buildIndex() < 0) {
    // Inside a template: name the template by its root.
    const Transform* t = &object->transform();
    while (t->Parent()) t = t->Parent();
    Json j = Json::object();
    const GameObject& root = t->gameObject();
    j["template"] = root.templateName.empty() ? root.name : root.templateName;
    // The path is left out for the root itself, which ResolveReference takes as the meaning of a
    // template without a path.
    if (t != &object->transform()) j["path"] = object->Path();
    return j;
  }
  return object->Path();
}

namespace {
// The object at a path that starts with root's own name ("Stack/Slots"), or nullptr.
GameObject* FindInTree(GameObject& root, std::string_view path) {
  // For "Stack/Slots" slash is 5, so "Stack" is checked against the root; then path becomes
  // "Slots", slash becomes npos, and the loop ends after that child is found. With no slash,
  // substr(0, npos) is the whole path and the root is the answer.
  std::size_t slash = path.find('/');
  if (path.substr(0, slash) != root.name) return nullptr;
  GameObject* at = &root;
  while (at && slash != std::string_view::npos) {
    path = path.substr(slash + 1);
    slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    GameObject* next = nullptr;
    for (Transform* child : at->transform().Children())
      if (child->gameObject().name == part) {
        // The first child of that name is taken. There is no going back to try a later sibling of
        // the same name if the rest of the path fails.
        next = &child->gameObject();
        break;
      }
    at = next;
  }
  return at;
}
}  // namespace

GameObject* detail::ResolveReference(const Json& in, ReadContext& ctx, bool& isNull) {
  // Null input and failure both return nullptr; isNull tells them apart, and only failure adds an
  // error.
  isNull = in.is_null();
  if (isNull) return nullptr;
  std::string why;
  GameObject* found = nullptr;
  if (in.is_string()) {
    found = ctx.resolver().ResolveObject(in.get<std::string>(), why);
  } else if (in.is_object() && in.contains("template") && in["template"].is_string()) {
    for (auto it = in.begin(); it != in.end(); ++it)
      if (it.key() != "template" && it.key() != "path") {
        ctx.Error("{\"template\": name} or {\"template\": name, \"path\": path}",
                  "an object with the key " + Json(it.key()).dump());
        return nullptr;
      }
    const std::string name = in["template"].get<std::string>();
    found = ctx.resolver().ResolveTemplate(name, why);
    // {"template": "Stack", "path": "Stack/Slots"} names an object inside the template
    // (the form ReferenceJson writes); without the path the template's root is meant.
    if (found && in.contains("path")) {
      if (!in["path"].is_string()) {
        ctx.Error("a path inside the template", DescribeJson(in["path"]));
        return nullptr;
      }
      const std::string path = in["path"].get<std::string>();
      found = FindInTree(*found, path);
      // Replaces the resolver's reason, because the template itself was found and only the path
      // inside it failed.
      if (!found) why = "no object " + Json(path).dump() + " in the template " + Json(name).dump();
    }
  } else {
    ctx.Error("a path or {\"template\": name}", DescribeJson(in));
    return nullptr;
  }
  // Reports failed look-ups only. Input of the wrong form has already been reported and returned
  // above, so a bad reference gives one error, not two.
  if (!found) ctx.ErrorText(ctx.location + ": " + why);
  return found;
}

std::string detail::EnumType::Describe() const {
  // Names A, B and C give "one of A, B, C (or its number 0..2)".
  std::string s = "one of";
  for (std::size_t i = 0; i < count_; ++i) s += (i ? ", " : " ") + std::string(names_[i]);
  return s + " (or its number 0.." + std::to_string(count_ - 1) + ")";
}

void detail::EnumType::Read(const Json& in, void* value, ReadContext& ctx) const {
  if (in.is_string()) {
    for (std::size_t i = 0; i < count_; ++i)
      if (names_[i] == in.get<std::string>()) {
        Store(value, static_cast<std::int64_t>(i));
        return;
      }
  } else if (in.is_number_integer()) {
    // An unsigned number too large for int64 turns negative here and is refused by the range
    // check. A number such as 1.0 is a float in JSON and does not reach this branch.
    const auto n = in.get<std::int64_t>();
    if (n >= 0 && n < static_cast<std::int64_t>(count_)) {
      Store(value, n);
      return;
    }
  }
  ctx.Error(Describe(), DescribeJson(in));
}

void detail::EnumType::Write(const void* value, Json& out) const {
  // With three names, 2 is written as the third name, while 7 has none and is written as a number.
  const auto i = static_cast<std::size_t>(Load(value));
  if (i < count_)
    out = std::string(names_[i]);
  else
    out = static_cast<std::int64_t>(i);
}

namespace {
template <class S, class U>
std::int64_t LoadAs(const void* value, bool isSigned) {
  // The signed type matters for widening: the byte 0xFF loads as -1 when signed and as 255 when
  // not.
  if (isSigned) {
    S v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
  U v;
  std::memcpy(&v, value, sizeof v);
  return static_cast<std::int64_t>(v);
}
template <class U>
void StoreAs(void* value, std::int64_t n) {
  // Unsigned types serve signed enumerations too, since a number in range has the same bits in
  // both.
  const auto v = static_cast<U>(n);
  std::memcpy(value, &v, sizeof v);
}
}  // namespace

// The value as its underlying type would convert it: sign-extended when that is signed.
std::int64_t detail::EnumType::Load(const void* value) const {
  switch (size_) {
    case 1:
      return LoadAs<std::int8_t, std::uint8_t>(value, signed_);
    case 2:
      return LoadAs<std::int16_t, std::uint16_t>(value, signed_);
    case 4:
      return LoadAs<std::int32_t, std::uint32_t>(value, signed_);
    default:
      return LoadAs<std::int64_t, std::uint64_t>(value, signed_);
  }
}

// Only numbers of the enumeration's names are stored: they fit every underlying type.
void detail::EnumType::Store(void* value, std::int64_t n) const {
  switch (size_) {
    case 1:
      return StoreAs<std::uint8_t>(value, n);
    case 2:
      return StoreAs<std::uint16_t>(value, n);
    case 4:
      return StoreAs<std::uint32_t>(value, n);
    default:
      return StoreAs<std::uint64_t>(value, n);
  }
}

std::string detail::RefType::Describe() const {
  // A null findComponent_ means the field refers to the object itself, not to a component on it.
  if (!findComponent_) return "a reference to an object (a path, {\"template\": name} or null)";
  return "a reference to an object with a component of this field's type";
}

void detail::RefType::Read(const Json& in, void* value, ReadContext& ctx) const {
  auto* id = static_cast<HandleId*>(value);
  *id = {};
  // The handle has been cleared already, so null, a wrong kind and a failed look-up all leave the
  // reference empty.
  if (in.is_null()) return;
  if (!in.is_string() && !in.is_object()) return ctx.Error(Describe(), DescribeJson(in));
  // The target may not have been read yet, so the look-up waits. The lambda copies the JSON but
  // keeps the bare address of the handle: the object or list holding it must not move or die
  // before ResolveDeferred runs.
  ctx.Defer([id, in, find = findComponent_](ReadContext& c) {
    bool isNull = false;
    GameObject* object = ResolveReference(in, c, isNull);
    // ResolveReference has already reported the failure.
    if (!object) return;
    if (!find) {
      *id = object->handle();
      return;
    }
    const Object* component = find(*object);
    if (!component)
      return c.ErrorText(c.location + ": the object \"" + object->name +
                         "\" has no component of the type this field needs");
    *id = component->handle();
  });
}

void detail::RefType::Write(const void* value, Json& out) const {
  // A component reference is written as the path of its object, which is what Read expects before
  // it searches that object for the component. A handle that resolves to nullptr is written as
  // null.
  const Object* target = HandleTable::Resolve(*static_cast<const HandleId*>(value));
  if (!findComponent_)
    out = ReferenceJson(static_cast<const GameObject*>(target));
  else
    out = ReferenceJson(target ? &static_cast<const Component*>(target)->gameObject() : nullptr);
}

void detail::RefType::Remap(void* value, const RemapTable& table) const {
  auto* id = static_cast<HandleId*>(value);
  // A handle missing from the table points outside the copied tree and is left as it is, so the
  // copy shares that target with the original.
  if (Object* copy = table.Find(*id)) *id = copy->handle();
}

std::string detail::ListType::Describe() const {
  return "a list of " + ops_.item().Describe();
}

void detail::ListType::Read(const Json& in, void* value, ReadContext& ctx) const {
  // A value that is not a list leaves the old items in place; from here on they are replaced.
  if (!in.is_array()) return ctx.Error(Describe(), DescribeJson(in));
  ops_.reset(value, in.size());  // sized once: deferred references keep item addresses
  const FieldType& item = ops_.item();
  const std::string base = ctx.location;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Errors inside an item then name it, as in "slots[2]" for the third. A bad item does not stop
    // the ones after it.
    ctx.location = base + "[" + std::to_string(i) + "]";
    item.Read(in[i], ops_.at(value, i), ctx);
  }
  ctx.location = base;
}

void detail::ListType::Write(const void* value, Json& out) const {
  const FieldType& item = ops_.item();
  // ops_.at takes a non-const list because Read uses it as well; here the items are only read.
  auto* list = const_cast<void*>(value);
  const std::size_t size = ops_.size(value);
  out = Json::array();
  for (std::size_t i = 0; i < size; ++i) {
    Json j;
    item.Write(ops_.at(list, i), j);
    out.push_back(std::move(j));
  }
}

void detail::ListType::Remap(void* value, const RemapTable& table) const {
  const FieldType& item = ops_.item();
  const std::size_t size = ops_.size(value);
  for (std::size_t i = 0; i < size; ++i) item.Remap(ops_.at(value, i), table);
}

void detail::RecordType::Read(const Json& in, void* value, ReadContext& ctx) const {
  if (!in.is_object()) return ctx.Error(Describe(), DescribeJson(in));
  // Inside a list the record was just made new by reset, so fields left out of the JSON hold their
  // defaults.
  ReadFields(info_, in, value, ctx);
}

void detail::RecordType::Write(const void* value, Json& out) const {
  out = Json::object();
  for (const FieldInfo& f : info_.fields)
    f.type->Write(f.Address(const_cast<void*>(value)), out[f.name]);
}

void detail::RecordType::Remap(void* value, const RemapTable& table) const {
  // Passed on to each field, so references nested in records and lists are reached too; field
  // types without references inherit the empty Remap.
  for (const FieldInfo& f : info_.fields) f.type->Remap(f.Address(value), table);
}

namespace {
template <class T, T* (ReadResolver::*Resolve)(std::string_view, std::string&)>
class NamedAssetType final : public FieldType {
 public:
  explicit NamedAssetType(const char* what) : what_(what) {}
  std::string Describe() const override { return std::string("the name of ") + what_ + " or null"; }
  void Read(const Json& in, void* value, ReadContext& ctx) const override {
    // Assets are looked up at once, unlike object references, so the resolver must be able to
    // supply them during the read. The slot is cleared first and stays null on any error.
    auto* slot = static_cast<T**>(value);
    *slot = nullptr;
    if (in.is_null()) return;
    if (!in.is_string()) return ctx.Error(Describe(), DescribeJson(in));
    std::string why;
    *slot = (ctx.resolver().*Resolve)(in.get<std::string>(), why);
    if (!*slot) ctx.ErrorText(ctx.location + ": " + why);
  }
  void Write(const void* value, Json& out) const override {
    // Only the name is written, the same key that Read hands to the resolver.
    const T* asset = *static_cast<T* const*>(value);
    out = asset ? Json(asset->name) : Json(nullptr);
  }

 private:
  const char* what_;
};
}  // namespace

const FieldType& detail::MaterialFieldType() {
  // One shared instance for all material fields; each FieldInfo keeps its address, so it has to be
  // static.
  static const NamedAssetType<Material, &ReadResolver::ResolveMaterial> type("a material");
  return type;
}
const FieldType& detail::MeshFieldType() {
  // T is const Mesh, because the fields are declared as const Mesh* and the slot must be accessed
  // as exactly that type.
  static const NamedAssetType<const Mesh, &ReadResolver::ResolveMesh> type("a built-in mesh");
  return type;
}
const FieldType& detail::ClipFieldType() {
  static const NamedAssetType<AudioClip, &ReadResolver::ResolveClip> type("a sound clip");
  return type;
}
const FieldType& detail::FontFieldType() {
  static const NamedAssetType<const Font, &ReadResolver::ResolveFont> type("a font");
  return type;
}

}  // namespace pieces
