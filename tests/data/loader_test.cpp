// Scene and template loading: what a file gives comes back in dumps, every broken input is
// reported exactly and loads nothing, templates are kept and copied as they should be.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/sim.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/data/dump.h"
#include "engine/data/lint.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "tests/data/probe.h"
#include "tests/data/test_content.h"

namespace pieces::test {
namespace {

using Json = nlohmann::json;

Json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// DumpObject writes into an ordered_json, which keeps the order the fields were written in. The
// copy into a plain Json sorts the keys, so a dump compares with a parsed file whatever order
// either one used.
Json DumpJson(const GameObject& object) {
  nlohmann::ordered_json out;
  DumpObject(object, {}, out);
  return Json(out);
}

// Every key of expected is in actual with an equal value (numbers to float precision).
::testing::AssertionResult Contains(const Json& expected, const Json& actual,
                                    const std::string& where) {
  // Objects match one way: a key that only actual has is ignored, so {"a": 1} is contained in
  // {"a": 1, "b": 2} but not the other way round. A dump may therefore show fields that the file
  // leaves out.
  if (expected.is_object()) {
    if (!actual.is_object()) return ::testing::AssertionFailure() << where << ": not an object";
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      if (!actual.contains(it.key()))
        return ::testing::AssertionFailure() << where << ": no " << it.key();
      auto r = Contains(it.value(), actual[it.key()], where + "." + it.key());
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (expected.is_array()) {
    // Lists must agree in length as well as content: [1, 0] is not contained in [1, 0, 0]. The
    // test also keeps actual[i] below within range.
    if (!actual.is_array() || actual.size() != expected.size())
      return ::testing::AssertionFailure()
             << where << ": " << actual.dump() << " is not " << expected.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      auto r = Contains(expected[i], actual[i], where + "[" + std::to_string(i) + "]");
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  // The tolerance is 1e-5 up to a size of 1 and relative above it: 0.6 may be off by 0.00001, 300
  // by 0.003. It absorbs the rounding of a decimal in the file to a float in the component.
  // Numbers farther apart fall through to the exact comparison and fail there.
  if (expected.is_number() && actual.is_number() &&
      std::abs(expected.get<double>() - actual.get<double>()) <=
          1e-5 * std::max(1.0, std::abs(expected.get<double>())))
    return ::testing::AssertionSuccess();
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << where << ": " << actual.dump() << " is not " << expected.dump();
}

// The dumped components of type on object, in order.
std::vector<Json> ComponentsOf(const Json& dump, const std::string& type) {
  std::vector<Json> out;
  for (const Json& c : dump["components"])
    if (c["type"] == type) out.push_back(c);
  return out;
}

// Checks that everything the file gives an object (and its subtree) is what the built scene
// holds: name, tag, layer, active, the local transform, every component field, overrides.
void ExpectGivenBack(const Json& given, const Scene& scene, const std::string& parentPath) {
  // Every object handed in, children included, must have a "name": given is const, and operator[]
  // on a key that a const Json lacks is undefined. Files whose instances leave out the name cannot
  // be checked this way.
  const std::string path = parentPath + given["name"].get<std::string>();
  SCOPED_TRACE(path);
  const GameObject* object = scene.FindPath(path);
  // A failed ASSERT leaves only this call, since the helper returns void. The subtree is skipped,
  // while the caller goes on with the next sibling.
  ASSERT_NE(object, nullptr);
  if (given.contains("tag")) {
    EXPECT_EQ(object->tag, given["tag"]);
  }
  if (given.contains("layer")) {
    EXPECT_EQ(object->layer(), given["layer"]);
  }
  if (given.contains("active")) {
    EXPECT_EQ(object->activeSelf(), given["active"]);
  }
  const Transform& t = object->transform();
  if (given.contains("transform")) {
    const Json& tr = given["transform"];
    auto vec = [](const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); };
    if (tr.contains("position")) {
      EXPECT_TRUE(Contains(tr["position"], vec(t.LocalPosition()), "position"));
    }
    if (tr.contains("scale")) {
      EXPECT_TRUE(Contains(tr["scale"], vec(t.LocalScale()), "scale"));
    }
    if (tr.contains("rotation")) {
      const Json& r = tr["rotation"];
      const glm::quat q = EulerToQuat({r[0].get<float>(), r[1].get<float>(), r[2].get<float>()});
      // q and -q are the same rotation, so the sign of the dot product says nothing; its size is 1
      // only when the two unit quaternions turn alike. Comparing Euler angles instead would fail
      // where different angles describe one rotation.
      EXPECT_NEAR(std::abs(glm::dot(q, t.LocalRotation())), 1.0f, 1e-5f);
    }
  }
  const Json dump = DumpJson(*object);
  if (given.contains("components")) {
    ASSERT_FALSE(given.contains("template"));
    // The loop below would not notice an extra component in the dump, so the counts are compared
    // first. That also keeps the index into the dump in range, as components are paired by
    // position.
    ASSERT_EQ(dump["components"].size(), given["components"].size());
    for (std::size_t i = 0; i < given["components"].size(); ++i)
      EXPECT_TRUE(Contains(given["components"][i], dump["components"][i],
                           "component " + std::to_string(i)));
  }
  if (given.contains("overrides"))
    for (auto it = given["overrides"].begin(); it != given["overrides"].end(); ++it) {
      // An override key is a path below the instance, and an empty key means the instance itself:
      // under "Heap/Nut 2", the key "Spark" leads to "Heap/Nut 2/Spark".
      const GameObject* target = it.key().empty() ? object : scene.FindPath(path + "/" + it.key());
      ASSERT_NE(target, nullptr) << it.key();
      const Json targetDump = DumpJson(*target);
      for (auto c = it.value().begin(); c != it.value().end(); ++c) {
        const auto found = ComponentsOf(targetDump, c.key());
        ASSERT_FALSE(found.empty()) << c.key();
        EXPECT_TRUE(Contains(c.value(), found[0], it.key() + " " + c.key()));
      }
    }
  if (given.contains("children"))
    for (const Json& child : given["children"]) ExpectGivenBack(child, scene, path + "/");
}

// Base of the tests here: makes the Probe component type known and collects log lines, which a
// test can then count or search.
class LoaderTest : public ::testing::Test {
 protected:
  // Runs before each test, so RegisterProbe may be called repeatedly in one process and has to
  // allow that.
  void SetUp() override { RegisterProbe(); }
  // Declared before sink, which is built from it: members are constructed in this order and
  // destroyed in reverse, so log exists for as long as sink refers to it.
  CaptureSink log;
  ScopedLogSink sink{log};
};

TEST_F(LoaderTest, TheDocumentedExampleComesBackInDumps) {
  World world;
  ContentStore store(world, TestContent());
  Scene scene(world, "example", 0);
  std::vector<std::string> problems;
  ASSERT_TRUE(store.BuildScene("scenes/example.json", scene, problems))
      << ::testing::PrintToString(problems);
  const Json file = ReadJson(TestContent() / "scenes/example.json");
  for (const Json& object : file["objects"]) ExpectGivenBack(object, scene, "");

  // What the template gives and the instance does not replace is there too.
  const Json nut2 = DumpJson(*scene.FindPath("Heap/Nut 2"));
  EXPECT_EQ(nut2["active"], false);
  EXPECT_EQ(ComponentsOf(nut2, "MeshRenderer")[0]["sharedMaterial"], "Grey");
  // ExpectGivenBack compares local transforms, while the dump's position and scale are world
  // values. These lines, with Spark's position below, check that a parent's transform reaches its
  // children.
  EXPECT_TRUE(Contains(Json::array({1, 0, 0}), nut2["position"], "world position"));
  EXPECT_TRUE(Contains(Json::array({2, 2, 2}), nut2["scale"], "world scale"));
  const Json spark2 = DumpJson(*scene.FindPath("Heap/Nut 2/Spark"));
  EXPECT_TRUE(Contains(Json::array({1, 0.6, 0}), spark2["position"], "child world position"));
  EXPECT_EQ(scene.FindPath("Heap/Nut 1")->tag, "Selectable");
  // Building runs no step: nothing has woken.
  EXPECT_EQ(world.LiveComponentCount(), 0u);
}

TEST_F(LoaderTest, EveryKindOfFieldComesBackInDumps) {
  World world;
  ContentStore store(world, ProbeContent());
  Scene scene(world, "probe", 0);
  std::vector<std::string> problems;
  ASSERT_TRUE(store.BuildScene("scenes/probe.json", scene, problems))
      << ::testing::PrintToString(problems);
  const Json file = ReadJson(ProbeContent() / "scenes/probe.json");
  for (const Json& object : file["objects"]) ExpectGivenBack(object, scene, "");
  const auto* probe = scene.FindPath("Probe")->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->renderer.Get(), scene.FindPath("Target")->GetComponent<MeshRenderer>());
  EXPECT_EQ(probe->anchor.Get(), &scene.FindPath("Target")->transform());
  // LoadTemplate hands back the root kept from the scene's build, so equal pointers show that the
  // field refers to the shared template and not to a copy.
  EXPECT_EQ(probe->prefab.Get(), store.LoadTemplate("Spawnling", problems));
  EXPECT_EQ(probe->prefabPart->name, "Tail");
}

TEST_F(LoaderTest, TemplatesStayInactiveAndInstantiateAsActiveCopies) {
  World world;
  ContentStore store(world, ProbeContent());
  std::vector<std::string> problems;
  GameObject* root = store.LoadTemplate("Spawnling", problems);
  ASSERT_NE(root, nullptr) << ::testing::PrintToString(problems);
  EXPECT_EQ(&root->scene(), &world.assets());
  EXPECT_FALSE(root->activeSelf());
  EXPECT_EQ(store.LoadTemplate("Spawnling", problems), root);  // read once
  // Its own references point inside it; a reference to itself is allowed.
  auto* probe = root->GetComponent<Probe>();
  EXPECT_EQ(probe->target->name, "Tail");
  EXPECT_EQ(probe->prefab.Get(), root);

  GameObject* copy = world.Instantiate(*root);
  EXPECT_TRUE(copy->activeSelf());
  EXPECT_EQ(&copy->scene(), &world.scene());
  auto* copied = copy->GetComponent<Probe>();
  // The template's target is its own Tail; in the copy it must be the copy's own first child. A
  // reference left on the template would let a copy change the object that later copies are made
  // from.
  EXPECT_EQ(copied->target.Get(), &copy->transform().GetChild(0)->gameObject());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Probe awake on Spawnling"));
  EXPECT_EQ(log.Count(LogLevel::Info), 1);  // the template itself never woke
  world.Step(1.0 / 60.0);
  EXPECT_FALSE(root->activeSelf());
}

TEST_F(LoaderTest, EnabledFlagIsSetOnTheComponent) {
  World world;
  ContentStore store(world, TestContent());
  Scene scene(world, "example", 0);
  std::vector<std::string> problems;
  ASSERT_TRUE(store.BuildScene("scenes/example.json", scene, problems));
  EXPECT_FALSE(scene.FindPath("Path")->GetComponent<LineRenderer>()->enabled());
  EXPECT_TRUE(scene.FindPath("Canvas")->GetComponent<Canvas>()->enabled());
}

// ---------------------------------------------------------------- broken inputs

struct Broken {
  // Also the source of the gtest case name, where every character but letters and digits becomes
  // an underscore; two rows must stay different after that.
  const char* name;
  std::map<std::string, std::string> files;  // written over a copy of the test content
  std::map<std::string, std::string> links;  // link -> file outside the content folder
  // Compared as a whole list, so a missing, extra, reworded or reordered message fails the row.
  std::vector<std::string> expected;         // every message, in order
};

const char* const kOneObject = R"({"objects": [{"name": "A", "components": [%s]}]})";

// Puts one component into object "A" in place of the %s: {"type": "Wobble"} gives {"objects":
// [{"name": "A", "components": [{"type": "Wobble"}]}]}. The length 2 is that of the marker, and
// text is a copy, so kOneObject stays as it is for the next row.
std::string WithComponent(const std::string& component) {
  std::string text = kOneObject;
  return text.replace(text.find("%s"), 2, component);
}

// Must stand above kBrokenInputs: both are built at program start, and within one source file that
// happens in order of definition, so a table placed first would read an unbuilt string.
const std::string kBad = "content/scenes/bad.json";

const Broken kBrokenInputs[] = {
    {"malformed JSON",
     {{"scenes/bad.json", "{\"objects\": [\n  {\"name\": \"A\",, }\n]}"}},
     {},
     {kBad + ": malformed JSON at line 2, column 16: syntax error while parsing object key - "
             "unexpected ','; expected string literal"}},
    {"unknown component",
     {{"scenes/bad.json", WithComponent(R"({"type": "Wobble"})")}},
     {},
     {kBad + ": object \"A\", component 0: unknown component type \"Wobble\""}},
    {"unknown field",
     {{"scenes/bad.json", WithComponent(R"({"type": "MeshRenderer", "colour": "Red"})")}},
     {},
     {kBad + ": object \"A\", component MeshRenderer: MeshRenderer has no field \"colour\" (its "
             "fields: mesh, sharedMaterial)"}},
    {"wrong type",
     {{"scenes/bad.json", WithComponent(R"({"type": "Text", "fontSize": "big"})")}},
     {},
     {kBad + ": object \"A\", component Text, field fontSize: expected a number, found the "
             "string \"big\""}},
    {"reference of the wrong kind",
     {{"scenes/bad.json", WithComponent(R"({"type": "Button", "target": 3})")}},
     {},
     {kBad + ": object \"A\", component Button, field target: expected a reference to an "
             "object (a path, {\"template\": name} or null), found the number 3"}},
    {"reference to a missing object",
     {{"scenes/bad.json", WithComponent(R"({"type": "Button", "target": "A/Nope"})")}},
     {},
     {kBad + ": object \"A\", component Button, field target: no object \"A/Nope\" in this "
             "scene (\"A\" has no child \"Nope\")"}},
    {"template that contains itself",
     {{"scenes/bad.json", R"({"objects": [{"template": "Loop", "name": "L"}]})"},
      {"templates/Loop.json", R"({"root": {"name": "Loop", "children": [{"template": "Loop"}]}})"}},
     {},
     {"content/templates/Loop.json: object \"Loop/[0]\": the template \"Loop\" contains itself "
      "(Loop -> Loop)",
      kBad + ": object \"L\": the template \"Loop\" could not be loaded"}},
    {"templates that contain each other",
     {{"scenes/bad.json", R"({"objects": [{"template": "Ping", "name": "P"}]})"},
      {"templates/Ping.json", R"({"root": {"children": [{"template": "Pong", "name": "In"}]}})"},
      {"templates/Pong.json", R"({"root": {"children": [{"template": "Ping", "name": "Out"}]}})"}},
     {},
     {"content/templates/Pong.json: object \"Pong/Out\": the template \"Ping\" contains itself "
      "(Ping -> Pong -> Ping)",
      "content/templates/Ping.json: object \"Ping/In\": the template \"Pong\" could not be loaded",
      kBad + ": object \"P\": the template \"Ping\" could not be loaded"}},
    {"missing template",
     {{"scenes/bad.json", R"({"objects": [{"template": "Nope", "name": "N"}]})"}},
     {},
     {kBad + ": object \"N\": no template \"Nope\" (there is no content/templates/Nope.json)"}},
    {"template name outside the content folder",
     {{"scenes/bad.json", R"({"objects": [{"template": "../outside/Evil", "name": "E"}]})"}},
     {},
     {kBad + ": object \"E\": the template name \"../outside/Evil\" climbs out of "
             "content/templates/ with \"..\""}},
    {"font name that is an absolute path",
     {{"scenes/bad.json", WithComponent(R"({"type": "Text", "font": "/etc/passwd"})")}},
     {},
     {kBad + ": object \"A\", component Text, field font: the font name \"/etc/passwd\" is an "
             "absolute path; names are inside content/fonts/"}},
    {"template linked to a file outside the content folder",
     {{"scenes/bad.json", R"({"objects": [{"template": "Linked", "name": "E"}]})"}},
     {{"templates/Linked.json", "Evil.json"}},
     {kBad + ": object \"E\": the template name \"Linked\" leads outside the content folder"}},
    {"listed scene linked to a file outside the content folder",
     {},
     {{"scenes/bad.json", "Evil.json"}},
     {kBad + ": the scene file name \"scenes/bad.json\" leads outside the content folder"}},
    {"enumeration name out of range",
     {{"scenes/bad.json", WithComponent(R"({"type": "Text", "alignment": "Middle"})")}},
     {},
     {kBad + ": object \"A\", component Text, field alignment: expected one of Left, Center, "
             "Right (or its number 0..2), found the string \"Middle\""}},
    {"enumeration number out of range",
     {{"scenes/bad.json", WithComponent(R"({"type": "ParticleEffect", "kind": 4})")}},
     {},
     {kBad + ": object \"A\", component ParticleEffect, field kind: expected one of Confetti, "
             "Blast, Star, Poof (or its number 0..3), found the number 4"}},
    {"integer that does not fit",
     {{"scenes/bad.json", WithComponent(R"({"type": "Canvas", "sortingOrder": 3000000000})")}},
     {},
     {kBad + ": object \"A\", component Canvas, field sortingOrder: expected a 32-bit integer (a "
             "number that fits), found the number 3000000000"}},
    {"float that does not fit",
     {{"scenes/bad.json", WithComponent(R"({"type": "Text", "fontSize": 1e39})")}},
     {},
     {kBad + ": object \"A\", component Text, field fontSize: expected a finite number that "
             "fits, found the number 1e+39"}},
    {"missing material",
     {{"scenes/bad.json", WithComponent(R"({"type": "MeshRenderer", "sharedMaterial": "Plum"})")}},
     {},
     {kBad + ": object \"A\", component MeshRenderer, field sharedMaterial: no material \"Plum\" "
             "in content/materials.json"}},
    {"every problem of a file, in order",
     {{"scenes/bad.json", R"({"objects": [
        {"name": "A/B", "layer": 40, "colour": 1},
        {"name": "C", "transform": {"position": [0, "up", 0]}, "children": [
          {"components": [{"type": "Camera", "fieldOfView": null}]}]},
        {"template": "Nut", "name": "D", "overrides": {"Body": {"MeshRenderer": {}}}}]})"}},
     {},
     {kBad + ": object \"[0]\", name: expected a name without \"/\", found the string \"A/B\"",
      kBad + ": object \"[0]\": unknown key \"colour\" (an object has name, tag, layer, active, "
             "transform, components, children, template, overrides)",
      kBad + ": object \"[0]\", layer: expected a layer number 0..31, found the number 40",
      kBad + ": object \"C\", transform.position: expected a list of 3 numbers, found a list "
             "of 3",
      kBad + ": object \"C/[0]\": expected a \"name\", found none",
      kBad + ": object \"C/[0]\", component Camera, field fieldOfView: expected a number, "
             "found null",
      kBad + ": object \"D\", overrides: no object \"Body\" inside the instance of \"Nut\""}},
    {"a template with a problem",
     {{"scenes/bad.json", R"({"objects": [{"template": "Cracked", "name": "C"}]})"},
      {"templates/Cracked.json", R"({"root": {"name": "Cracked", "tag": 7}})"}},
     {},
     {"content/templates/Cracked.json: object \"Cracked\", tag: expected a string, found the "
      "number 7",
      kBad + ": object \"C\": the template \"Cracked\" could not be loaded"}},
    {"not a scene",
     {{"scenes/bad.json", R"([1, 2])"}},
     {},
     {kBad + ": expected {\"objects\": [OBJECT, ...]}, found a list of 2"}},
};

class BrokenInput : public LoaderTest, public ::testing::WithParamInterface<Broken> {};

// Takes one broken scene through three ways in: BuildScene alone, a load in a running world, and
// pieces lint. The same messages must come out of each one.
TEST_P(BrokenInput, IsReportedExactlyAndLoadsNothing) {
  const Broken& row = GetParam();
  // Works on a copy, so the files and links of a row neither change the shared test content nor
  // reach the next row.
  TempContent content(TestContent());
  for (const auto& [file, text] : row.files) content.Write(file, text);
  // Well formed as a template, so the template rows that reach for it are refused for where it
  // lies and not for what it holds. It is written for each row, used or not.
  content.WriteOutside("Evil.json", R"({"root": {"name": "Linked"}})");
  for (const auto& [link, target] : row.links) content.Link(link, content.outside() / target);
  // Scene 0 is the good one and scene 1 the row's; the indices passed to the load calls below
  // depend on this order.
  content.Write("build.json", R"({"scenes": ["scenes/example.json", "scenes/bad.json"]})");

  World world;
  ContentStore store(world, content.root());
  ContentSceneSource source(store);
  world.SetSceneSource(&source);
  ASSERT_TRUE(world.LoadSceneNow(0));
  const std::size_t objects = world.scene().ObjectCount();

  // Built alone: every problem, no object.
  Scene scene(world, "bad", 1);
  std::vector<std::string> problems;
  EXPECT_FALSE(store.BuildScene("scenes/bad.json", scene, problems));
  EXPECT_EQ(problems, row.expected);
  // Objects may have been begun before a later problem was met; a failed build must leave none of
  // them behind, so that a half-made scene cannot be used.
  EXPECT_EQ(scene.ObjectCount(), 0u);

  // Loaded in the world: the problems are logged and the old scene stays.
  log.Clear();
  EXPECT_FALSE(world.LoadSceneNow(1));
  EXPECT_EQ(world.scene().name(), "example");
  EXPECT_EQ(world.scene().ObjectCount(), objects);
  // The second build gives the full list again, messages of broken templates included, because a
  // template that failed is not kept and is read anew.
  EXPECT_EQ(source.lastProblems(), row.expected);
  for (const std::string& p : row.expected) EXPECT_TRUE(log.Contains(LogLevel::Error, p)) << p;
  world.LoadScene(1);
  world.Step(1.0 / 60.0);
  EXPECT_EQ(world.scene().name(), "example");

  // pieces lint finds the same, and fails.
  std::ostringstream out, err;
  EXPECT_EQ(RunLint(content.root(), out, err), 1);
  // With the newline added, a message has to end its line, so one that merely begins a longer
  // message does not count. Lint may print further findings, which are not looked at here.
  for (const std::string& p : row.expected)
    EXPECT_NE(out.str().find(p + "\n"), std::string::npos) << p;
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenInput, ::testing::ValuesIn(kBrokenInputs),
                         [](const auto& info) {
                           // gtest takes only ASCII letters, digits and underscores in these
                           // names: "enumeration name out of range" becomes
                           // enumeration_name_out_of_range. The cast is needed because isalnum is
                           // undefined for negative char values.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// content/markers.json gives each listed material its colour and shape; a file with any
// problem is reported by file, colour and field (colours in the order of their names),
// marks no material and loads no scene.
struct MarkersCase {
  const char* name;
  const char* text;
  std::vector<std::string> expected;  // the problems; none for a good file
};

const std::string kMarkers = "content/markers.json";

// Colours are gone through by name, not in file order: with two hearts, grey claims the shape and
// red is reported, although red stands first in the text. In the row on materials, grey claims Red
// before its 3 is refused, so red then loses Red and also misses Plum. Checking goes on after a
// problem, and an unknown field is reported before the problems of the known ones.
const MarkersCase kMarkersCases[] = {
    {"good",
     R"({"red": {"marker": "heart", "materials": ["Red"]},
                 "grey": {"marker": "ring", "materials": ["Grey"]}})",
     {}},
    {"not an object", "[1]", {kMarkers + ": expected an object of colours, found a list of 1"}},
    {"a colour that is not an object",
     R"({"red": "heart"})",
     {kMarkers + ", colour \"red\": expected an object with \"marker\" and \"materials\", "
                 "found the string \"heart\""}},
    {"unknown shape and unknown field",
     R"({"red": {"marker": "blob", "materials": ["Red"], "hue": 0}})",
     {kMarkers + ", colour \"red\": unknown field \"hue\" (expected \"marker\" and "
                 "\"materials\")",
      kMarkers + ", colour \"red\", field \"marker\": no shape \"blob\" (the shapes: circle, "
                 "square, triangle, diamond, star, plus, cross, heart, ring, moon, bar)"}},
    {"one shape for two colours",
     R"({"red": {"marker": "heart", "materials": ["Red"]},
         "grey": {"marker": "heart", "materials": ["Grey"]}})",
     {kMarkers + ", colour \"red\", field \"marker\": \"heart\" is already the marker of "
                 "colour \"grey\"; each colour needs a shape of its own"}},
    {"a material of two colours, one not there, one not a name",
     R"({"grey": {"marker": "ring", "materials": ["Red", 3]},
         "red": {"marker": "heart", "materials": ["Red", "Plum"]}})",
     {kMarkers + ", colour \"grey\", field \"materials\": expected a material name, found the "
                 "number 3",
      kMarkers + ", colour \"red\", field \"materials\": material \"Red\" is already of colour "
                 "\"grey\"",
      kMarkers + ", colour \"red\", field \"materials\": no material \"Plum\" in "
                 "content/materials.json"}},
    {"fields missing",
     R"({"red": {}})",
     {kMarkers + ", colour \"red\", field \"marker\": expected a shape name, found nothing",
      kMarkers + ", colour \"red\", field \"materials\": expected a list of material names, "
                 "found nothing"}},
};

class MarkersFile : public LoaderTest, public ::testing::WithParamInterface<MarkersCase> {};

TEST_P(MarkersFile, MarksItsMaterialsOrIsReportedAndMarksNone) {
  const MarkersCase& row = GetParam();
  TempContent content(TestContent());
  content.Write("markers.json", row.text);
  World world;
  ContentStore store(world, content.root());
  EXPECT_EQ(store.MaterialProblems(), row.expected);
  std::string why;
  const Material* red = store.FindMaterial("Red", why);
  const Material* grey = store.FindMaterial("Grey", why);
  ASSERT_TRUE(red && grey);
  if (row.expected.empty()) {
    EXPECT_EQ(red->marker, Marker::kHeart);
    EXPECT_EQ(red->colour, "red");
    EXPECT_EQ(grey->marker, Marker::kRing);
    EXPECT_EQ(grey->colour, "grey");
    Scene scene(world, "example", 0);
    std::vector<std::string> problems;
    EXPECT_TRUE(store.BuildScene("scenes/example.json", scene, problems));
    return;
  }
  // All or nothing: with one shape for two colours, grey's entry has no problem of its own, yet
  // Grey is left without a marker too.
  EXPECT_EQ(red->marker, Marker::kNone);
  EXPECT_EQ(grey->marker, Marker::kNone);
  EXPECT_EQ(red->colour, "");
  Scene scene(world, "example", 0);
  std::vector<std::string> problems;
  // A markers problem also stops a scene that builds with the good file, and the scene's problems
  // are the markers' own messages, so the mistake shows as soon as a scene is built.
  EXPECT_FALSE(store.BuildScene("scenes/example.json", scene, problems));
  EXPECT_EQ(problems, row.expected);
  EXPECT_EQ(scene.ObjectCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkersFile, ::testing::ValuesIn(kMarkersCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST_F(LoaderTest, CleanTemplatesStayCachedAfterASceneFailsAndBrokenOnesDoNot) {
  TempContent content(TestContent());
  // The good template comes first, so Nut is already loaded when Cracked fails and when the third
  // object is refused.
  content.Write("scenes/bad.json", R"({"objects": [{"template": "Nut", "name": "N"},
      {"template": "Cracked", "name": "C"}, {"name": "X", "colour": 1}]})");
  content.Write("templates/Cracked.json", R"({"root": {"name": "Cracked", "tag": 7}})");
  World world;
  ContentStore store(world, content.root());
  Scene scene(world, "bad", 0);
  std::vector<std::string> problems;
  EXPECT_FALSE(store.BuildScene("scenes/bad.json", scene, problems));
  EXPECT_TRUE(store.IsTemplateLoaded("Nut"));
  EXPECT_FALSE(store.IsTemplateLoaded("Cracked"));
  std::vector<GameObject*> left;
  // A look at the assets scene itself, since parts of Cracked could remain there although
  // IsTemplateLoaded says no.
  world.assets().AllObjects(left);
  EXPECT_EQ(left.size(), 2u);  // Nut and its Spark; nothing of Cracked
}

TEST_F(LoaderTest, SoundClipsNamedByTheirWavFileAreFoundInTheirCompressedForm) {
  TempContent content(TestContent());
  // Four bytes are enough: finding a clip goes by file names, and nothing here decodes the sound.
  content.Write("sounds/plain.wav", "RIFF");
  content.Write("sounds/both.wav", "RIFF");
  content.Write("sounds/both.ogg", "OggS");
  content.Write("sounds/packed.ogg", "OggS");
  World world;
  ContentStore store(world, content.root());
  const std::filesystem::path sounds = content.root() / "sounds";
  struct Case {
    const char* name;
    const char* file;  // the file the clip plays, or nullptr: not found
  };
  // A request is tried as named, then a .wav name once more with .ogg: "packed.wav" is not there,
  // so "packed.ogg" is taken. A .ogg name gets no second try, as the last message of the test
  // shows.
  const Case cases[] = {
      {"plain.wav", "plain.wav"},    // as named
      {"both.wav", "both.wav"},      // the file named wins over the compressed one
      {"packed.wav", "packed.ogg"},  // shipped compressed
      {"packed.ogg", "packed.ogg"}, {"missing.wav", nullptr}, {"missing.ogg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    AudioClip* clip = store.FindClip(c.name, why);
    if (!c.file) {
      EXPECT_EQ(clip, nullptr);
      continue;
    }
    ASSERT_NE(clip, nullptr) << why;
    EXPECT_EQ(clip->name, c.name);  // traces and tables keep the name the scene gives
    EXPECT_EQ(std::filesystem::path(clip->path).filename(), c.file);
    // equivalent asks the file system whether both are the same folder, so a different spelling of
    // the path, as through a symbolic link, does not fail the test.
    EXPECT_TRUE(
        std::filesystem::equivalent(std::filesystem::path(clip->path).parent_path(), sounds));
  }
  std::string why;
  EXPECT_EQ(store.FindClip("missing.wav", why), nullptr);
  EXPECT_EQ(why,
            "no sound clip \"missing.wav\" in content/sounds/ (nor its compressed form "
            "\"missing.ogg\")");
  // why still holds the message for the .wav name here; the exact comparison below shows that it
  // is replaced, not added to.
  EXPECT_EQ(store.FindClip("missing.ogg", why), nullptr);
  EXPECT_EQ(why, "no sound clip \"missing.ogg\" in content/sounds/");
}

TEST_F(LoaderTest, BuildListNamesStayInsideTheContentFolder) {
  TempContent content(TestContent());
  // One good name, one that climbs out, one that is no string. Messages count from 0, so they
  // speak of scenes 1 and 2.
  content.Write("build.json", R"({"scenes": ["scenes/example.json", "../x.json", 5]})");
  World world;
  ContentStore store(world, content.root());
  std::vector<std::string> scenes, problems;
  EXPECT_FALSE(store.ReadBuildList(scenes, problems));
  // The good name is delivered although the call returns false, so a caller must look at the
  // result before using the list.
  EXPECT_EQ(scenes, std::vector<std::string>{"scenes/example.json"});
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "content/build.json, scene 1: the scene file name \"../x.json\" "
                          "climbs out of content/ with \"..\"",
                          "content/build.json, scene 2: expected a file name inside the content "
                          "folder, found the number 5"}));
}

TEST_F(LoaderTest, LintIsCleanOnGoodContentAndRunsAddedChecks) {
  std::ostringstream out, err;
  EXPECT_EQ(RunLint(TestContent(), out, err), 0) << out.str();
  EXPECT_EQ(out.str(), "");

  World world;
  ContentStore store(world, TestContent());
  // The vector is a copy, so the added check lasts for this test only. The expected list holds one
  // finding, so the other checks must find nothing in the example.
  std::vector<LintCheck> checks = LintChecks();
  checks.push_back([](const Scene& scene, LintReport& report) {
    if (!scene.FindPath("Floor")) report.Add("has no \"Floor\"");
  });
  const LintReport report = LintContent(store, checks);
  EXPECT_EQ(report.findings(),
            std::vector<std::string>{"content/scenes/example.json: has no \"Floor\""});
}

TEST_F(LoaderTest, LintFindsButtonsBoundToNothing) {
  TempContent content(TestContent());
  // The path "Panel" leads to the first of the two, the button's own object, which holds a Button
  // and no Text. The second object is there to bring out the finding on equal names.
  content.Write("scenes/second.json", R"({"objects": [{"name": "Panel", "components": [
      {"type": "Button", "target": "Panel", "component": "Text", "operation": "Go"}]},
      {"name": "Panel"}]})");
  std::ostringstream out, err;
  EXPECT_EQ(RunLint(content.root(), out, err), 1);
  EXPECT_EQ(out.str(),
            "content/scenes/second.json: object \"Panel\", component Button: the target \"Panel\" "
            "has no component \"Text\"\n"
            "content/scenes/second.json: two objects at the top are named \"Panel\"; a path "
            "reaches only the first\n");
}

}  // namespace
}  // namespace pieces::test
