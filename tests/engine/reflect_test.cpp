// The component registry's description of fields and operations: fields are found by their
// offset in the object, inherited ones included, and enumerations of every width read and
// write only their own bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/reflect_types.h"
#include "engine/core/world.h"

namespace pieces::test {

// Tiny takes one signed byte and Wide eight unsigned ones, so reading and writing are tried at
// both ends of the integer widths. The values count up from 0 and serve as positions in the name
// tables below.
enum class Tiny : std::int8_t { Low, High };
enum class Wide : std::uint64_t { First, Second, Third };

}  // namespace pieces::test

namespace pieces {
// The specializations have to stand in the namespace of the primary template, so the test
// namespace is closed and opened again around them. The order of the names must follow the
// enumerators: "High" sits at index 1, the value of Tiny::High.
template <>
struct EnumNames<test::Tiny> {
  static constexpr std::array<std::string_view, 2> names = {"Low", "High"};
};
template <>
struct EnumNames<test::Wide> {
  static constexpr std::array<std::string_view, 3> names = {"First", "Second", "Third"};
};
}  // namespace pieces

namespace pieces::test {
namespace {

// A record whose fields come from two bases and its own: the second base's fields are
// found past the first base.
struct LeftPart {
  double left = 0.0;
};
struct RightPart {
  std::string right;
};
// The type of &Joined::right is a pointer to a member of RightPart, not of Joined. The offset
// within RightPart alone would land in the LeftPart portion, so the base's own position has to be
// added.
struct Joined : LeftPart, RightPart {
  int own = 0;
  static void Reflect(TypeBuilder<Joined>& t) {
    t.Field("left", &Joined::left).Field("right", &Joined::right).Field("own", &Joined::own);
  }
};

// Has no Reflect of its own; the derived class describes these members. Count adds 1, this Touch
// adds 10 and the override adds 100, so the total in calls tells which bodies ran.
class ReflectBase : public Component {
 public:
  int baseCount = 0;
  std::string baseName;
  int calls = 0;
  void Count() { ++calls; }
  virtual void Touch() { calls += 10; }
};

class ReflectDerived final : public ReflectBase {
 public:
  Tiny tiny = Tiny::Low;
  // The value is neither 0x00 nor 0xFF, so a write of tiny that spills over with zero or
  // sign-extended bytes would change it.
  std::uint8_t afterTiny = 0x5A;  // not a field: the byte after a one-byte enumeration
  Wide wide = Wide::First;
  Joined joined;
  std::vector<Joined> rows;
  Ref<Transform> anchor;
  Ref<GameObject> other;
  void Touch() override { calls += 100; }
  static void Reflect(TypeBuilder<ReflectDerived>& t) {
    // Fields and operations of the base, named through the derived class.
    t.Field("baseCount", &ReflectDerived::baseCount)
        .Field("baseName", &ReflectDerived::baseName)
        .Field("tiny", &ReflectDerived::tiny)
        .Field("wide", &ReflectDerived::wide)
        .Field("joined", &ReflectDerived::joined)
        .Field("rows", &ReflectDerived::rows)
        .Field("anchor", &ReflectDerived::anchor)
        .Field("other", &ReflectDerived::other)
        .Operation("Count", &ReflectDerived::Count)
        .Operation("Touch", &ReflectDerived::Touch);
  }
};

class RegistryTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so one process may register the same class under the
  // same name several times. That must keep giving a usable entry.
  void SetUp() override {
    RegisterEngineComponents();
    type_ = &ComponentRegistry::Register<ReflectDerived>("Test.ReflectDerived");
  }
  const ComponentType* type_ = nullptr;
};

TEST_F(RegistryTest, FieldsAreFoundWhereTheyLiveInTheObject) {
  std::unique_ptr<Component> made = type_->Create();
  ASSERT_EQ(made->type(), type_);
  auto* c = static_cast<ReflectDerived*>(made.get());
  // The expected addresses come from the compiler through a real object, independent of the
  // offsets the registry worked out.
  const struct {
    const char* name;
    const void* where;
  } cases[] = {{"baseCount", &c->baseCount}, {"baseName", &c->baseName}, {"tiny", &c->tiny},
               {"wide", &c->wide},           {"joined", &c->joined},     {"rows", &c->rows},
               {"anchor", &c->anchor},       {"other", &c->other}};
  // Catches a field added to Reflect without a row in the table above, which the loop alone would
  // miss.
  ASSERT_EQ(type_->fields.size(), std::size(cases));
  for (const auto& k : cases) {
    const FieldInfo* f = type_->FindField(k.name);
    ASSERT_NE(f, nullptr) << k.name;
    EXPECT_EQ(f->Address(c), k.where) << k.name;
  }

  // The cast is unchecked and relies on Joined being described as a record. Its fields are
  // addressed from the start of the record, not of the component that holds it.
  const auto& record = static_cast<const detail::RecordType&>(FieldTypeOf<Joined>());
  Joined j;
  const struct {
    const char* name;
    const void* where;
  } parts[] = {{"left", &j.left}, {"right", &j.right}, {"own", &j.own}};
  for (const auto& k : parts) {
    const FieldInfo* f = record.info().FindField(k.name);
    ASSERT_NE(f, nullptr) << k.name;
    EXPECT_EQ(f->Address(&j), k.where) << k.name;
  }
}

TEST_F(RegistryTest, ValuesReadAndWriteThroughTheirFields) {
  World world;
  GameObject* object = world.scene().CreateGameObject("Holder");
  GameObject* target = world.scene().CreateGameObject("Target");
  auto* c = static_cast<ReflectDerived*>(object->AddComponent(type_->Create()));
  // Knows a single object by its name. The other object and template lookups fill in why and give
  // null through the comma operator.
  struct OneObject : ReadResolver {
    explicit OneObject(GameObject* o) : only(o) {}
    GameObject* only;
    GameObject* ResolveObject(std::string_view path, std::string& why) override {
      if (path == only->name) return only;
      return why = "none", nullptr;
    }
    GameObject* ResolveTemplate(std::string_view, std::string& why) override {
      return why = "none", nullptr;
    }
    Material* ResolveMaterial(std::string_view, std::string&) override { return nullptr; }
    const Mesh* ResolveMesh(std::string_view, std::string&) override { return nullptr; }
    AudioClip* ResolveClip(std::string_view, std::string&) override { return nullptr; }
    const Font* ResolveFont(std::string_view, std::string&) override { return nullptr; }
  } resolver(target);
  ReadContext ctx(resolver);
  // tiny is given by name and wide by number, as both spellings are accepted. The second row
  // leaves out left and right, which must not count as an error.
  const Json in = Json::parse(R"({"baseCount": 7, "baseName": "b", "tiny": "High", "wide": 2,
    "joined": {"left": 1.5, "right": "r", "own": 3},
    "rows": [{"left": 2.5, "right": "s", "own": 4}, {"own": 5}],
    "anchor": "Target", "other": "Target"})");
  detail::ReadFields(*type_, in, c, ctx);
  // References are looked up here, so anchor and other can be checked only afterwards. The same
  // text "Target" gives the object itself for other and its transform for anchor.
  ctx.ResolveDeferred();
  EXPECT_TRUE(ctx.errors().empty());
  EXPECT_EQ(c->baseCount, 7);
  EXPECT_EQ(c->baseName, "b");
  EXPECT_EQ(c->tiny, Tiny::High);
  EXPECT_EQ(c->afterTiny, 0x5A) << "a one-byte enumeration wrote past its byte";
  EXPECT_EQ(c->wide, Wide::Third);
  EXPECT_EQ(c->joined.left, 1.5);
  EXPECT_EQ(c->joined.right, "r");
  EXPECT_EQ(c->joined.own, 3);
  ASSERT_EQ(c->rows.size(), 2u);
  EXPECT_EQ(c->rows[0].right, "s");
  EXPECT_EQ(c->rows[1].own, 5);
  EXPECT_EQ(c->anchor.Get(), &target->transform());
  EXPECT_EQ(c->other.Get(), target);

  Json out = Json::object();
  for (const FieldInfo& f : type_->fields) f.type->Write(f.Address(c), out[f.name]);
  EXPECT_EQ(out["tiny"], "High");
  // It was read as the number 2 but is written as the name at index 2.
  EXPECT_EQ(out["wide"], "Third");
  EXPECT_EQ(out["joined"], in["joined"]);
  EXPECT_EQ(out["rows"][1]["own"], 5);
  EXPECT_EQ(out["anchor"], "Target");
  EXPECT_EQ(out["other"], "Target");

  // A value beyond the names is written as its number, sign and all.
  c->tiny = static_cast<Tiny>(-1);
  c->wide = static_cast<Wide>(9);
  const FieldInfo* tiny = type_->FindField("tiny");
  const FieldInfo* wide = type_->FindField("wide");
  Json t, w;
  tiny->type->Write(tiny->Address(c), t);
  wide->type->Write(wide->Address(c), w);
  // The sign survives only if the byte is taken as signed; read as unsigned it would come out as
  // 255.
  EXPECT_EQ(t, -1);
  EXPECT_EQ(w, 9);
}

TEST_F(RegistryTest, OperationsOfABaseRunAndVirtualOnesDispatch) {
  World world;
  GameObject* object = world.scene().CreateGameObject("Holder");
  auto* c = static_cast<ReflectDerived*>(object->AddComponent(type_->Create()));
  EXPECT_TRUE(InvokeOperation(*c, "Count"));
  EXPECT_TRUE(InvokeOperation(*c, "Touch"));
  // 1 from Count and 100 from the override. Had the call through the registry run the base's
  // Touch, the sum would be 11.
  EXPECT_EQ(c->calls, 101);

  c->baseCount = 4;
  // Three rows in the source show that the clone carries over a container as well as a plain
  // number.
  c->rows.resize(3);
  std::unique_ptr<Component> copy = type_->Clone(*c);
  EXPECT_EQ(copy->type(), type_);
  EXPECT_EQ(static_cast<ReflectDerived*>(copy.get())->baseCount, 4);
  EXPECT_EQ(static_cast<ReflectDerived*>(copy.get())->rows.size(), 3u);
}

// A second class under a name already taken is refused at its registration: before, it was
// dropped and scenes naming it made the first class.
class NameTaker final : public Component {
 public:
  static void Reflect(TypeBuilder<NameTaker>&) {}
};
TEST_F(RegistryTest, AnotherClassUnderATakenNameIsRefused) {
  EXPECT_THROW(ComponentRegistry::Register<NameTaker>("Test.ReflectDerived"), std::logic_error);
  // Registering the same class again under its name is allowed and returns the same entry, so the
  // failed attempt before it has not displaced the first class.
  EXPECT_EQ(&ComponentRegistry::Register<ReflectDerived>("Test.ReflectDerived"), type_);
  // The refused class must leave no trace in the lookup by C++ type either.
  EXPECT_EQ(ComponentRegistry::Find(typeid(NameTaker)), nullptr);
}

}  // namespace
}  // namespace pieces::test
