/*
 * Turns the JSON files of the content folder into live objects: scenes, templates, materials,
 * markers, clips and fonts. A build request opens a BuildSession, which collects the problems
 * found, and a FileReader per file creates the objects first and resolves the references between
 * them last. When a file copies or refers to a template, the reader goes back through the session,
 * which reads that template with a reader of its own and caches it in the store. Problems are
 * gathered as text instead of stopping at the first, and a scene or template with a problem is
 * removed whole. File names pass a check of their text and then of their place on disk before a
 * file is opened.
 */
#include "engine/data/content.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/audio.h"
#include "engine/core/reflect_types.h"
#include "engine/data/json_text.h"
#include "engine/log/log.h"
#include "engine/render/assets.h"

namespace pieces {

namespace fs = std::filesystem;

namespace {
// Objects nested deeper than this are refused: walks over the hierarchy are recursive.
constexpr int kMaxObjectDepth = 100;

// Names a folder for messages: "fonts" gives "content/fonts/", and an empty folder gives
// "content/".
std::string FolderDisplay(std::string_view folder) {
  return ContentStore::DisplayName(folder.empty() ? std::string() : std::string(folder) + "/");
}

// Whether path lies inside folder, compared part by part ("/a/content2" is not in
// "/a/content").
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    // A path that ends before the folder does is outside it. The folder itself counts as inside,
    // since the loop then runs out of folder parts without a mismatch.
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}
}  // namespace

// Judges the text of the name alone and never touches the disk, which is why ReadBuildList can
// call it for every scene. On success relative holds the name with its suffix, still relative to
// folder; why is written only on failure.
bool CheckContentName(std::string_view folder, std::string_view name, std::string_view suffix,
                      std::string_view what, fs::path& relative, std::string& why) {
  const std::string where = FolderDisplay(folder);
  const std::string subject = "the " + std::string(what) + " " + Quote(name);
  if (name.empty()) {
    why = "an empty " + std::string(what) + " names no file in " + where;
    return false;
  }
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
  // fall below 0x20 and be refused as control characters.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) {
      why = subject + " holds a character that file names here may not have";
      return false;
    }
  relative = fs::path(std::string(name) + std::string(suffix));
  // Joining an absolute path to the root with "/" would drop the root and keep the absolute path.
  // The two root tests also catch names that are only partly absolute, such as "/x" or "C:x" on
  // Windows, for which is_absolute is false.
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
    why = subject + " is an absolute path; names are inside " + where;
    return false;
  }
  // Compared part by part, so "a..b" passes as an ordinary name, while "a/../b" is refused even
  // though it would end up inside the folder.
  for (const fs::path& part : relative)
    if (part == "..") {
      why = subject + " climbs out of " + where + " with \"..\"";
      return false;
    }
  return true;
}

// Adds the check on disk to CheckContentName. The path is made canonical, so a symbolic link
// inside the content folder that points elsewhere is found even when the name has no "..". The
// file need not exist: callers test for that themselves and word their own message. out is written
// only on success.
bool ResolveContentFileIn(const fs::path& root, const fs::path& canonicalRoot,
                          std::string_view folder, std::string_view name, std::string_view suffix,
                          std::string_view what, fs::path& out, std::string& why) {
  fs::path relative;
  if (!CheckContentName(folder, name, suffix, what, relative, why)) return false;
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(root / fs::path(folder) / relative, ec);
  // The empty root has to be tested before IsInside: an empty folder has no parts to compare, so
  // IsInside would accept every path.
  if (ec || canonicalRoot.empty() || !IsInside(full, canonicalRoot)) {
    why = "the " + std::string(what) + " " + Quote(name) + " leads outside the content folder";
    return false;
  }
  out = full;
  return true;
}

// ---------------------------------------------------------------- building

// One attempt to build a scene or a template, with every template it needs: the problems
// found, and the templates being read (to find a template that contains itself).
class BuildSession {
 public:
  BuildSession(ContentStore& store, std::vector<std::string>& problems)
      : store(store), problems(problems) {}

  // forInstance: the template is copied into the file being read (containment), rather
  // than referred to, which a template may do to itself.
  GameObject* Template(std::string_view name, bool forInstance, std::string& why);

  ContentStore& store;
  std::vector<std::string>& problems;
  // A template whose file is being read. Its root is nullptr while ReadObject builds the tree, and
  // is filled in before the references of that file are resolved.
  struct Loading {
    std::string name;
    GameObject* root;
  };
  // Used as a stack, outermost template first: Template pushes an entry before reading a file's
  // objects and pops it once the references are resolved.
  std::vector<Loading> loading;
  // Names that failed during this session. A second use gets a short answer instead of reading the
  // file again and listing its problems twice. The set goes with the session, so a later build
  // tries those names anew.
  std::set<std::string, std::less<>> failed;
};

namespace {

// Reads one file (a scene or a template) into a scene: objects first, references last.
class FileReader final : public ReadResolver {
 public:
  // rootName_ is cut from the member templateName_, because the parameter has been moved from by
  // then; so templateName_ must stay declared before rootName_. For a name without "/", rfind
  // gives npos, npos + 1 wraps to 0, and the whole name is kept.
  FileReader(BuildSession& session, std::string display, Scene& into, std::string templateName)
      : session_(session),
        display_(std::move(display)),
        into_(into),
        templateName_(std::move(templateName)),
        rootName_(templateName_.substr(templateName_.rfind('/') + 1)),
        ctx_(*this) {}

  // Builds an object and its subtree as the last child of parent (or a new root).
  // defaultName is used when the object has no "name" (a template's root).
  GameObject* ReadObject(const Json& in, Transform* parent, const std::string& parentPath,
                         std::size_t index, int depth);
  // Call it after all objects of the file have been read, so that a reference may name an object
  // that stands further down in the file.
  void ResolveReferences() { ctx_.ResolveDeferred(); }
  // Moves the problems found so far into the session's list, keeping file order.
  void Flush() {
    // flushed_ counts the errors already passed on, so Flush can be called repeatedly without
    // listing one twice.
    const auto& errors = ctx_.errors();
    for (; flushed_ < errors.size(); ++flushed_) session_.problems.push_back(errors[flushed_]);
  }
  // Goes through the read context instead of straight to the session, so the reader's own problems
  // and those found while reading fields share one list in the order they occurred.
  void Problem(std::string text) { ctx_.ErrorText(std::move(text)); }
  const std::vector<GameObject*>& roots() const { return roots_; }
  const std::string& display() const { return display_; }

  GameObject* ResolveObject(std::string_view path, std::string& why) override;
  GameObject* ResolveTemplate(std::string_view name, std::string& why) override {
    // Reading the template may add problems to the session's list; what this file has found so far
    // must stand before them.
    Flush();
    return session_.Template(name, false, why);
  }
  Material* ResolveMaterial(std::string_view name, std::string& why) override {
    return session_.store.FindMaterial(name, why);
  }
  const Mesh* ResolveMesh(std::string_view name, std::string& why) override {
    // Meshes are looked up among the built-in ones only, with no file behind them. The name list
    // for the message ends with a null pointer.
    if (const Mesh* mesh = Mesh::Builtin(name)) return mesh;
    std::string names;
    for (const char* const* n = Mesh::BuiltinNames(); *n; ++n)
      names += (names.empty() ? "" : ", ") + std::string(*n);
    why = "no built-in mesh " + Quote(name) + " (the meshes: " + names + ")";
    return nullptr;
  }
  AudioClip* ResolveClip(std::string_view name, std::string& why) override {
    return session_.store.FindClip(name, why);
  }
  const Font* ResolveFont(std::string_view name, std::string& why) override {
    return session_.store.FindFont(name, why);
  }

 private:
  std::string ObjectLocation(const std::string& path) const {
    return display_ + ": object " + Quote(path);
  }
  void ReadTransform(const Json& in, Transform& t, const std::string& loc);
  void ReadComponents(const Json& in, GameObject& object, const std::string& loc);
  // The fields of a component (and its "enabled" flag) from in; "type" is passed over.
  void ReadFields(const Json& in, Component& c, const std::string& loc);
  void ReadOverrides(const Json& in, GameObject& instance, const std::string& path,
                     const std::string& templateName);
  GameObject* Instantiate(const GameObject& original, Transform* parent, bool active);

  BuildSession& session_;
  std::string display_;
  Scene& into_;
  std::string templateName_;  // empty for a scene file
  std::string rootName_;  // a template's root is named by its file: "Tray" for "colourtray/Tray"
  ReadContext ctx_;
  std::size_t flushed_ = 0;
  // The objects of this file that have no parent, in file order. For a template the first one is
  // its root, and ResolveObject starts its paths there.
  std::vector<GameObject*> roots_;
};

// The message for an unknown key in ReadObject spells out the same keys by hand, so a key added
// here has to be added there too.
const char* const kObjectKeys[] = {"name",       "tag",      "layer",    "active",   "transform",
                                   "components", "children", "template", "overrides"};

// The child of level named part, or nullptr.
GameObject* ChildNamed(const std::vector<Transform*>& level, std::string_view part) {
  // With siblings of the same name the first one wins, and a path cannot reach the others.
  for (Transform* t : level)
    if (t->gameObject().name == part) return &t->gameObject();
  return nullptr;
}

// Walks path from the objects in level; on failure why says which name is missing.
GameObject* WalkPath(const std::vector<Transform*>& level, std::string_view path,
                     std::string& missing) {
  // Takes one name off the front of path per turn and goes down one level. For "Canvas/Menu/Play"
  // where Menu has no such child, walked is "Canvas/Menu" by then and missing becomes:
  // "Canvas/Menu" has no child "Play".
  const std::vector<Transform*>* at = &level;
  GameObject* found = nullptr;
  std::string walked;
  while (true) {
    // Without a slash this is npos, and substr(0, npos) then takes the whole rest as the last
    // name.
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    found = ChildNamed(*at, part);
    if (!found) {
      missing = walked.empty() ? "nothing at the top is named " + Quote(part)
                               : Quote(walked) + " has no child " + Quote(part);
      return nullptr;
    }
    walked += (walked.empty() ? "" : "/") + std::string(part);
    if (slash == std::string_view::npos) return found;
    at = &found->transform().Children();
    path = path.substr(slash + 1);
  }
}

}  // namespace

// Looks in four places in turn: the templates being read now, the store's cache, the names that
// failed in this session, and last the disk. The first has to come before the others, since a
// template being read is in neither the cache nor the failed set and would be read again without
// end.
GameObject* BuildSession::Template(std::string_view name, bool forInstance, std::string& why) {
  for (std::size_t i = 0; i < loading.size(); ++i) {
    if (loading[i].name != name) continue;
    if (!forInstance) return loading[i].root;  // a template may refer to itself
    // The chain starts at the repeated name, leaving out templates that merely led to it. With X,
    // A and B being read and B containing A, it reads "A -> B -> A".
    std::string chain;
    for (std::size_t j = i; j < loading.size(); ++j) chain += loading[j].name + " -> ";
    why = "the template " + Quote(name) + " contains itself (" + chain + std::string(name) + ")";
    return nullptr;
  }
  auto cached = store.templates_.find(name);
  if (cached != store.templates_.end()) {
    // The cache holds references, not ownership. When the template's object has been destroyed,
    // Get gives nullptr, the entry is dropped and the file is read again.
    if (GameObject* root = cached->second.Get()) return root;
    store.templates_.erase(cached);
  }
  if (failed.count(name)) {
    why = "the template " + Quote(name) + " could not be loaded";
    return nullptr;
  }
  fs::path file;
  if (!store.Resolve("templates", name, ".json", "template name", file, why)) {
    failed.insert(std::string(name));
    return nullptr;
  }
  const std::string display = ContentStore::DisplayName("templates/" + std::string(name) + ".json");
  std::error_code ec;
  // A missing file is told through why alone and not added to problems, so the caller can report
  // it together with the place that asked for the template.
  if (!fs::is_regular_file(file, ec)) {
    why = "no template " + Quote(name) + " (there is no " + display + ")";
    failed.insert(std::string(name));
    return nullptr;
  }
  // Everything added from here on counts against this template, including the problems of
  // templates it contains, so a template with a broken part fails as well.
  const std::size_t before = problems.size();
  std::string text;
  Json data;
  GameObject* root = nullptr;
  if (ReadTextFile(file, display, text, problems) && ParseJsonText(display, text, data, problems)) {
    // The tree is built in the world's assets scene, where nothing is updated and which a scene
    // load does not replace, so a template can serve several scenes.
    FileReader reader(*this, display, store.world().assets(), std::string(name));
    if (!data.is_object() || !data.contains("root")) {
      reader.Problem(display + ": expected {\"root\": OBJECT}, found " + DescribeJson(data));
    } else {
      for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "root")
          reader.Problem(display + ": unknown key " + Quote(it.key()) +
                         " (a template file has \"root\")");
      // The root exists before its subtree is read, so references to it resolve.
      loading.push_back({std::string(name), nullptr});
      root = reader.ReadObject(data["root"], nullptr, "", 0, 0);
      loading.back().root = root;
      reader.ResolveReferences();
      // Popped as soon as the file is done. If the entry stayed, the next instance of this
      // template would be taken for one that contains itself.
      loading.pop_back();
    }
    // Has to come before the count is compared below: problems still held by the reader would go
    // unseen, and a faulty template would be cached.
    reader.Flush();
  }
  // A tree with any problem is thrown away at once and not at the end of the frame, so no
  // half-built template stays in the assets scene.
  if (problems.size() != before || !root) {
    if (root) store.world().DestroyImmediate(root);
    failed.insert(std::string(name));
    why = "the template " + Quote(name) + " could not be loaded";
    return nullptr;
  }
  // The state the file asks for has to be saved before SetActive(false) overwrites it. ReadObject
  // gives it back to copies that do not state their own "active".
  root->instanceActive = root->activeSelf();
  root->templateName = std::string(name);
  root->SetActive(false);
  store.templates_[std::string(name)] = root;
  return root;
}

// In a scene file a path starts at one of the scene's roots; in a template it starts with the
// template's own root. Where several objects match, the first is taken, as in WalkPath.
GameObject* FileReader::ResolveObject(std::string_view path, std::string& why) {
  if (path.empty()) {
    why = "an empty path names no object";
    return nullptr;
  }
  std::string missing;
  GameObject* found = nullptr;
  if (templateName_.empty()) {
    found = WalkPath(into_.Roots(), path, missing);
    if (!found) why = "no object " + Quote(path) + " in this scene (" + missing + ")";
    return found;
  }
  // In a template, paths start with the root's name.
  std::vector<Transform*> top;
  // Only this file's root is offered, not the roots of the assets scene, so a path cannot reach
  // into another template kept there.
  if (!roots_.empty()) top.push_back(&roots_.front()->transform());
  found = WalkPath(top, path, missing);
  // If the path starts with the right root, the message names the step that failed; otherwise it
  // states the rule. In the template "Tray", the path "Lid" gets the rule, while "Tray/Lid"
  // without such a child gets the missing name.
  if (!found)
    why = "no object " + Quote(path) + " in the template " + Quote(templateName_) + " (" +
          (path.substr(0, path.find('/')) == rootName_
               ? missing
               : "paths in a template start with its root, " + Quote(rootName_)) +
          ")";
  return found;
}

// The template's root is kept inactive, so the copy's own state is set explicitly. In a scene
// being built, or among the templates, the creation steps of the copy wait, which leaves time to
// apply fields, overrides and children first.
GameObject* FileReader::Instantiate(const GameObject& original, Transform* parent, bool active) {
  GameObject* copy = into_.world().InstantiateInto(original, into_, parent);
  copy->SetActive(active);
  return copy;
}

// Settles the name and path first, since every later message uses them, then creates or copies the
// object, and then fills it in. A wrong key or value is reported and reading goes on, so one run
// shows as many problems as it can. It gives nullptr only when the entry is not a JSON object or
// is nested too deep.
GameObject* FileReader::ReadObject(const Json& in, Transform* parent, const std::string& parentPath,
                                   std::size_t index, int depth) {
  const std::string prefix = parentPath.empty() ? "" : parentPath + "/";
  // Has to be worked out before this object is added to roots_ further down, as the test relies on
  // that list still being empty.
  const bool isTemplateRoot = !templateName_.empty() && !parent && roots_.empty();
  // Until the name is known, the object is named by its place: "Canvas/[2]".
  std::string path = prefix + "[" + std::to_string(index) + "]";
  if (!in.is_object()) {
    Problem(ObjectLocation(path) + ": expected an object, found " + DescribeJson(in));
    return nullptr;
  }
  std::string name;
  bool nameOk = false;
  if (in.contains("name")) {
    const Json& n = in["name"];
    // "/" separates the names in a path, so an object with one in its name could not be reached by
    // WalkPath.
    if (n.is_string() && !n.get<std::string>().empty() &&
        n.get<std::string>().find('/') == std::string::npos) {
      name = n.get<std::string>();
      nameOk = true;
    } else {
      Problem(ObjectLocation(path) + ", name: expected a name without \"/\", found " +
              DescribeJson(n));
    }
  }
  // The root takes the file's name whatever the file says, so paths that start with that name
  // resolve even when a wrong name has been reported.
  if (isTemplateRoot) {
    if (nameOk && name != rootName_)
      Problem(ObjectLocation(name) + ", name: expected the template's own name " +
              Quote(rootName_) + ", found " + DescribeJson(in["name"]));
    name = rootName_;
    nameOk = true;
  }
  const bool isInstance = in.contains("template");
  if (nameOk) path = prefix + name;
  const std::string loc = ObjectLocation(path);
  // Depth starts at 0 for the top objects of a file, so 99 is the last depth accepted.
  if (depth >= kMaxObjectDepth) {
    Problem(loc + ": objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
    return nullptr;
  }
  for (auto it = in.begin(); it != in.end(); ++it) {
    const bool known = std::any_of(std::begin(kObjectKeys), std::end(kObjectKeys),
                                   [&](const char* k) { return it.key() == k; });
    if (!known)
      Problem(loc + ": unknown key " + Quote(it.key()) +
              " (an object has name, tag, layer, active, transform, components, children, "
              "template, overrides)");
    else if (it.key() == "overrides" && !isInstance)
      Problem(loc + ": \"overrides\" belongs to template instances (an object with \"template\")");
  }
  // An instance may go without a name, since it keeps the one of its template. A name that is
  // present but wrong was reported above and is not reported again here.
  if (!nameOk && !isInstance && !in.contains("name"))
    Problem(loc + ": expected a \"name\", found none");

  // Remembered apart from the value, because an instance that says nothing about "active" takes
  // the template's state and not the default of true.
  bool activeGiven = false;
  bool active = true;
  if (in.contains("active")) {
    if (in["active"].is_boolean()) {
      activeGiven = true;
      active = in["active"].get<bool>();
    } else {
      Problem(loc + ", active: expected true or false, found " + DescribeJson(in["active"]));
    }
  }

  GameObject* object = nullptr;
  std::string templateName;
  if (isInstance) {
    const Json& t = in["template"];
    std::string why;
    const GameObject* original = nullptr;
    if (!t.is_string()) {
      Problem(loc + ", template: expected a template name, found " + DescribeJson(t));
    } else {
      templateName = t.get<std::string>();
      // Keeps this file's earlier problems ahead of those the template may add, as in
      // ResolveTemplate.
      Flush();
      original = session_.Template(templateName, true, why);
      if (!original) Problem(loc + ": " + why);
    }
    if (original) {
      // For a template whose root has "active": false, an instance without the key comes out
      // inactive, and one with "active": true comes out active.
      object = Instantiate(*original, parent,
                           activeGiven ? active : original->instanceActive.value_or(true));
      if (nameOk) object->name = name;
    }
    // An unnamed instance was known by its place until now; with the copy made, "Canvas/[2]"
    // becomes for example "Canvas/Tray", and the messages below use that path.
    if (!nameOk && object) path = prefix + object->name;
  }
  // A failed instance still gets a stand-in, so its children are checked too.
  if (!object) object = into_.CreateGameObject(nameOk ? name : path.substr(prefix.size()), parent);
  if (!parent) roots_.push_back(object);
  const std::string objLoc = ObjectLocation(path);

  if (in.contains("tag")) {
    if (in["tag"].is_string())
      object->tag = in["tag"].get<std::string>();
    else
      Problem(objLoc + ", tag: expected a string, found " + DescribeJson(in["tag"]));
  }
  if (in.contains("layer")) {
    const Json& l = in["layer"];
    // The JSON library stores a parsed 5 as unsigned and -1 as signed, hence the two branches. The
    // range is tested at 64 bits before the cast to int: 4294967301 would otherwise be cut down to
    // 5 and pass.
    if (l.is_number_integer() && !l.is_number_unsigned() && l.get<std::int64_t>() >= 0 &&
        l.get<std::int64_t>() <= 31)
      object->SetLayer(static_cast<int>(l.get<std::int64_t>()));
    else if (l.is_number_unsigned() && l.get<std::uint64_t>() <= 31)
      object->SetLayer(static_cast<int>(l.get<std::uint64_t>()));
    else
      Problem(objLoc + ", layer: expected a layer number 0..31, found " + DescribeJson(l));
  }
  if (in.contains("transform")) ReadTransform(in["transform"], object->transform(), objLoc);
  if (in.contains("components")) ReadComponents(in["components"], *object, objLoc);
  // Runs before the children below are read, so override paths reach the objects that came with
  // the template and not those this file adds under the instance.
  if (in.contains("overrides") && isInstance && !templateName.empty())
    ReadOverrides(in["overrides"], *object, path, templateName);
  if (in.contains("children")) {
    const Json& children = in["children"];
    if (!children.is_array()) {
      Problem(objLoc + ", children: expected a list of objects, found " + DescribeJson(children));
    } else {
      for (std::size_t i = 0; i < children.size(); ++i)
        ReadObject(children[i], &object->transform(), path, i, depth + 1);
    }
  }
  // An instance had its state set when it was copied, so only objects made here still need it.
  if (!isInstance && activeGiven && !active) object->SetActive(false);
  return object;
}

// Keys that are not given leave their value alone, so an instance keeps the position, rotation or
// scale of its template.
void FileReader::ReadTransform(const Json& in, Transform& t, const std::string& loc) {
  if (!in.is_object()) {
    Problem(loc + ", transform: expected an object of position, rotation and scale, found " +
            DescribeJson(in));
    return;
  }
  // Uses the reader that component fields of this type use, so vectors are written the same way in
  // both places.
  const FieldType& vec3 = FieldTypeOf<glm::vec3>();
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    if (key != "position" && key != "rotation" && key != "scale") {
      Problem(loc + ": unknown key " + Quote(key) +
              " in \"transform\" (a transform has position, rotation, scale)");
      continue;
    }
    glm::vec3 v(0.0f);
    // Read reports failure through the context's error list, so the count is compared before and
    // after. A vector with an error is not applied, and the old value stays.
    const std::size_t errors = ctx_.errors().size();
    ctx_.location = loc + ", transform." + key;
    vec3.Read(it.value(), &v, ctx_);
    if (ctx_.errors().size() != errors) continue;
    if (key == "position")
      t.SetLocalPosition(v);
    else if (key == "rotation")
      t.SetLocalEulerAngles(v);
    else
      t.SetLocalScale(v);
  }
}

// Adds components to whatever the object has already. On an instance these come on top of the
// template's own; changing one of those is the work of "overrides". An entry that cannot be used
// is reported and passed over.
void FileReader::ReadComponents(const Json& in, GameObject& object, const std::string& loc) {
  if (!in.is_array()) {
    Problem(loc + ", components: expected a list of components, found " + DescribeJson(in));
    return;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Json& c = in[i];
    const std::string at = loc + ", component " + std::to_string(i);
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
      Problem(at + ": expected an object with a \"type\", found " +
              (c.is_object() && c.contains("type") ? "the type " + DescribeJson(c["type"])
                                                   : DescribeJson(c)));
      continue;
    }
    const std::string typeName = c["type"].get<std::string>();
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (!type) {
      Problem(at + ": unknown component type " + Quote(typeName));
      continue;
    }
    // The object's transform is already there and is filled by ReadTransform, so a second one must
    // not be added from this list.
    if (type->cppType == typeid(Transform)) {
      Problem(at +
              ": the transform is given by the object's \"transform\" key, not as a component");
      continue;
    }
    Component* component = object.AddComponent(type->Create());
    ReadFields(c, *component, loc + ", component " + typeName);
  }
}

// Shared by ReadComponents and ReadOverrides. Only the keys in the file are written: the rest keep
// their defaults in a new component and the template's values in an instance.
void FileReader::ReadFields(const Json& in, Component& c, const std::string& loc) {
  const ComponentType& type = *c.type();
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    // The enabled flag is set through its setter and not looked up among the type's fields.
    if (key == "enabled") {
      if (it.value().is_boolean())
        c.SetEnabled(it.value().get<bool>());
      else
        Problem(loc + ", enabled: expected true or false, found " + DescribeJson(it.value()));
      continue;
    }
    const FieldInfo* field = type.FindField(key);
    if (!field) {
      std::string known;
      for (const FieldInfo& f : type.fields) known += (known.empty() ? "" : ", ") + f.name;
      Problem(loc + ": " + type.name + " has no field " + Quote(key) +
              " (its fields: " + (known.empty() ? "none" : known) + ")");
      continue;
    }
    ctx_.location = loc + ", field " + key;
    // The field's type writes directly into the component's memory at the address of that field.
    field->type->Read(it.value(), field->Address(&c), ctx_);
  }
}

// The input has three levels: a path inside the instance, then a component type, then the fields,
// as in {"Lid": {"TYPE": {"FIELD": 1}}}. The empty path means the instance's own root.
void FileReader::ReadOverrides(const Json& in, GameObject& instance, const std::string& path,
                               const std::string& templateName) {
  const std::string loc = ObjectLocation(path);
  if (!in.is_object()) {
    Problem(loc + ", overrides: expected an object of paths inside the instance, found " +
            DescribeJson(in));
    return;
  }
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& inner = it.key();
    GameObject* target = &instance;
    std::string missing;
    if (!inner.empty()) {
      // The walk starts below the instance, so these paths leave out its name, unlike references
      // in a template, which start with the root.
      target = WalkPath(instance.transform().Children(), inner, missing);
      if (!target) {
        Problem(loc + ", overrides: no object " + Quote(inner) + " inside the instance of " +
                Quote(templateName));
        continue;
      }
    }
    const std::string targetLoc = ObjectLocation(inner.empty() ? path : path + "/" + inner);
    if (!it.value().is_object()) {
      Problem(targetLoc + ", overrides: expected an object of component types, found " +
              DescribeJson(it.value()));
      continue;
    }
    for (auto c = it.value().begin(); c != it.value().end(); ++c) {
      Component* component = nullptr;
      // The first component of that type is taken; a second one of the same type cannot be
      // addressed. The transform is left out, so naming it here is reported as a missing
      // component.
      for (const auto& candidate : target->Components())
        if (candidate->TypeName() == c.key() && candidate.get() != &target->transform()) {
          component = candidate.get();
          break;
        }
      if (!component) {
        Problem(targetLoc + ", overrides: the object has no component " + Quote(c.key()));
        continue;
      }
      if (!c.value().is_object()) {
        Problem(targetLoc + ", component " + c.key() + ": expected an object of fields, found " +
                DescribeJson(c.value()));
        continue;
      }
      ReadFields(c.value(), *component, targetLoc + ", component " + c.key());
    }
  }
}

// ---------------------------------------------------------------- the store

ContentStore::ContentStore(World& world, fs::path root) : world_(world), root_(std::move(root)) {}

// The canonical form of the root is worked out at the first use and kept. If that fails it stays
// empty, and ResolveContentFileIn then refuses every name.
bool ContentStore::Resolve(std::string_view folder, std::string_view name, std::string_view suffix,
                           std::string_view what, fs::path& out, std::string& why) {
  if (!rootResolved_) {
    std::error_code ec;
    canonicalRoot_ = fs::weakly_canonical(root_, ec);
    if (ec) canonicalRoot_.clear();
    rootResolved_ = true;
  }
  return ResolveContentFileIn(root_, canonicalRoot_, folder, name, suffix, what, out, why);
}

ContentStore::~ContentStore() {
  // The templates die with the world's assets scene; nothing here owns them.
}

// The prefix is fixed, so messages read the same wherever the content folder lies on the machine.
std::string ContentStore::DisplayName(std::string_view relative) {
  return "content/" + std::string(relative);
}

// Appends the usable entries to scenes even when it returns false, so a caller can go on with the
// rest of the list.
bool ContentStore::ReadBuildList(std::vector<std::string>& scenes,
                                 std::vector<std::string>& problems) {
  const std::string display = DisplayName("build.json");
  const std::size_t before = problems.size();
  std::string text;
  Json data;
  if (!ReadTextFile(root_ / "build.json", display, text, problems) ||
      !ParseJsonText(display, text, data, problems))
    return false;
  if (!data.is_object() || !data.contains("scenes") || !data["scenes"].is_array()) {
    problems.push_back(display + ": expected {\"scenes\": [\"scenes/NAME.json\", ...]}, found " +
                       DescribeJson(data));
    return false;
  }
  for (auto it = data.begin(); it != data.end(); ++it)
    if (it.key() != "scenes")
      problems.push_back(display + ": unknown key " + Quote(it.key()) +
                         " (build.json has \"scenes\")");
  const Json& list = data["scenes"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = display + ", scene " + std::to_string(i);
    if (!list[i].is_string()) {
      problems.push_back(at + ": expected a file name inside the content folder, found " +
                         DescribeJson(list[i]));
      // A refused entry takes up no index: from ["a.json", 5, "b.json"] the second file lands at
      // index 1, while the message calls the refused one "scene 1".
      continue;
    }
    // Only the name is checked here; where it leads on disk is checked when the scene is
    // built, so starting does not walk the file system for every scene of the game.
    fs::path relative;
    std::string why;
    if (!CheckContentName("", list[i].get<std::string>(), "", "scene file name", relative, why)) {
      problems.push_back(at + ": " + why);
      continue;
    }
    scenes.push_back(list[i].get<std::string>());
  }
  return problems.size() == before;
}

bool ContentStore::BuildScene(std::string_view file, Scene& scene,
                              std::vector<std::string>& problems) {
  const std::string display = DisplayName(file);
  fs::path path;
  std::string why;
  if (!Resolve("", file, "", "scene file name", path, why)) {
    problems.push_back(display + ": " + why);
    return false;
  }
  std::string text;
  if (!ReadTextFile(path, display, text, problems)) return false;
  return BuildSceneText(display, text, scene, problems);
}

// Does the work of BuildScene on text already in memory; display serves only for messages. It
// succeeds only if nothing was added to problems.
bool ContentStore::BuildSceneText(std::string_view display, std::string_view text, Scene& scene,
                                  std::vector<std::string>& problems) {
  const std::size_t before = problems.size();
  // Roots that were in the scene before the call are left alone when a failed build is undone;
  // this count marks where the new ones begin.
  const std::size_t rootsBefore = scene.Roots().size();
  // An exception from reading becomes one more problem, so control still reaches the removal of
  // the objects made so far.
  try {
    Json data;
    if (!ParseJsonText(display, text, data, problems)) return false;
    // Added after the count was taken, so a fault in the materials or markers fails every scene,
    // even one that uses no material.
    for (const std::string& p : MaterialProblems()) problems.push_back(p);
    // Each scene gets a fresh session: templates that loaded stay in the store's cache, while
    // those that failed are tried again.
    BuildSession session(*this, problems);
    FileReader reader(session, std::string(display), scene, "");
    if (!data.is_object() || !data.contains("objects") || !data["objects"].is_array()) {
      reader.Problem(std::string(display) + ": expected {\"objects\": [OBJECT, ...]}, found " +
                     DescribeJson(data));
    } else {
      for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "objects")
          reader.Problem(std::string(display) + ": unknown key " + Quote(it.key()) +
                         " (a scene file has \"objects\")");
      const Json& objects = data["objects"];
      for (std::size_t i = 0; i < objects.size(); ++i)
        reader.ReadObject(objects[i], nullptr, "", i, 0);
      reader.ResolveReferences();
    }
    // The success test below looks at problems, so what the reader still holds has to be handed
    // over first.
    reader.Flush();
  } catch (const std::exception& e) {
    problems.push_back(std::string(display) + ": could not be read: " + e.what());
  }
  if (problems.size() == before) return true;
  // All or nothing: what was made so far goes (new roots are always added last).
  while (scene.Roots().size() > rootsBefore)
    world_.DestroyImmediate(&scene.Roots().back()->gameObject());
  return false;
}

// For a template wanted outside a scene build. As in BuildSceneText, faulty materials stop it,
// here before the file is even read.
GameObject* ContentStore::LoadTemplate(std::string_view name, std::vector<std::string>& problems) {
  const std::size_t before = problems.size();
  for (const std::string& p : MaterialProblems()) problems.push_back(p);
  if (problems.size() != before) return nullptr;
  BuildSession session(*this, problems);
  std::string why;
  GameObject* root = session.Template(name, true, why);
  // A missing file leaves only why, so it is added here. When the file itself had problems they
  // are listed already, and why would only repeat that loading failed.
  if (!root && problems.size() == before) problems.push_back(why);
  return root;
}

// An entry in the cache is not enough, since the object it refers to may have been destroyed.
// Nothing is loaded by asking.
bool ContentStore::IsTemplateLoaded(std::string_view name) const {
  auto it = templates_.find(name);
  return it != templates_.end() && it->second.Get();
}

// Gives the names in the form Template takes: templates/colourtray/Tray.json becomes
// "colourtray/Tray".
std::vector<std::string> ContentStore::TemplateNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path folder = root_ / "templates";
  // With the error code nothing is thrown here: a folder that is missing or cannot be opened gives
  // an empty list.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
    fs::path relative = fs::relative(it->path(), folder, ec);
    relative.replace_extension();
    names.push_back(relative.generic_string());
  }
  // The order in which a directory is walked is unspecified, so sorting keeps the result the same
  // from one machine to the next.
  std::sort(names.begin(), names.end());
  return names;
}

// The flag is set before anything can fail, so the files are read once per store and the problems
// are not added a second time.
void ContentStore::LoadMaterials() {
  materialsLoaded_ = true;
  const std::string display = DisplayName("materials.json");
  std::error_code ec;
  if (!fs::exists(root_ / "materials.json", ec)) return;  // no named colours
  std::string text;
  Json data;
  if (!ReadTextFile(root_ / "materials.json", display, text, materialProblems_) ||
      !ParseJsonText(display, text, data, materialProblems_))
    return;
  if (!data.is_object()) {
    materialProblems_.push_back(display + ": expected an object of named colours, found " +
                                DescribeJson(data));
    return;
  }
  for (auto it = data.begin(); it != data.end(); ++it) {
    const Json& c = it.value();
    bool ok = c.is_array() && (c.size() == 3 || c.size() == 4);
    // Starts at 1 in all four parts, so a colour given as [r, g, b] is opaque.
    Color color(1.0f);
    for (std::size_t i = 0; ok && i < c.size(); ++i) {
      // Anything that is not a number becomes -1, which the range test on the next line refuses.
      const double d = c[i].is_number() ? c[i].get<double>() : -1.0;
      ok = d >= 0.0 && d <= 1.0;
      color[static_cast<int>(i)] = static_cast<float>(d);
    }
    if (!ok) {
      materialProblems_.push_back(display + ", material " + Quote(it.key()) +
                                  ": expected a colour [r, g, b] or [r, g, b, a] of numbers "
                                  "0..1, found " +
                                  DescribeJson(c));
      continue;
    }
    materials_[it.key()] = std::make_unique<Material>(it.key(), color);
  }
  // Markers are read only when every colour was good; otherwise a colour refused above would be
  // reported again as a missing material.
  if (materialProblems_.empty()) LoadMarkers();
}

// content/markers.json: {"red": {"marker": "heart", "materials": ["BoltRed", ...]}, ...}.
// One shape per colour and one colour per material, so a shape means the same colour in
// every game. Any problem leaves every material without a marker.
void ContentStore::LoadMarkers() {
  const std::string display = DisplayName("markers.json");
  std::error_code ec;
  if (!fs::exists(root_ / "markers.json", ec)) return;  // no colour-blind markers
  std::string text;
  Json data;
  if (!ReadTextFile(root_ / "markers.json", display, text, materialProblems_) ||
      !ParseJsonText(display, text, data, materialProblems_))
    return;
  if (!data.is_object()) {
    materialProblems_.push_back(display + ": expected an object of colours, found " +
                                DescribeJson(data));
    return;
  }
  const std::size_t before = materialProblems_.size();
  // Keeps the colour that first claimed each shape. If two colours name "heart", try_emplace
  // leaves the first in place and the second is reported.
  std::map<Marker, std::string> shapeOwners;
  // The assignments are collected here and applied at the end, so a problem in a late entry does
  // not leave some materials marked and others not.
  std::map<std::string, std::pair<std::string, Marker>, std::less<>> marked;  // material
  for (auto it = data.begin(); it != data.end(); ++it) {
    const std::string where = display + ", colour " + Quote(it.key());
    const Json& entry = it.value();
    if (!entry.is_object()) {
      materialProblems_.push_back(where +
                                  ": expected an object with \"marker\" and "
                                  "\"materials\", found " +
                                  DescribeJson(entry));
      continue;
    }
    for (auto field = entry.begin(); field != entry.end(); ++field)
      if (field.key() != "marker" && field.key() != "materials")
        materialProblems_.push_back(where + ": unknown field " + Quote(field.key()) +
                                    " (expected \"marker\" and \"materials\")");
    const auto marker = entry.find("marker");
    // Stays empty when the marker is wrong; the materials of the entry are checked all the same,
    // so both kinds of problem show up in one run.
    std::optional<Marker> shape;
    if (marker == entry.end() || !marker->is_string()) {
      materialProblems_.push_back(where + ", field \"marker\": expected a shape name, found " +
                                  (marker == entry.end() ? "nothing" : DescribeJson(*marker)));
    } else if (!(shape = MarkerFromName(marker->get<std::string>()))) {
      std::string names;
      for (int m = 1; m < static_cast<int>(Marker::kCount); ++m)
        names += std::string(m > 1 ? ", " : "") + std::string(MarkerName(static_cast<Marker>(m)));
      materialProblems_.push_back(where + ", field \"marker\": no shape " +
                                  Quote(marker->get<std::string>()) + " (the shapes: " + names +
                                  ")");
    } else if (auto [owner, fresh] = shapeOwners.try_emplace(*shape, it.key()); !fresh) {
      materialProblems_.push_back(where + ", field \"marker\": " + Quote(MarkerName(*shape)) +
                                  " is already the marker of colour " + Quote(owner->second) +
                                  "; each colour needs a shape of its own");
    }
    const auto members = entry.find("materials");
    if (members == entry.end() || !members->is_array()) {
      materialProblems_.push_back(where +
                                  ", field \"materials\": expected a list of material "
                                  "names, found " +
                                  (members == entry.end() ? "nothing" : DescribeJson(*members)));
      continue;
    }
    for (const Json& m : *members) {
      if (!m.is_string()) {
        materialProblems_.push_back(where +
                                    ", field \"materials\": expected a material name, "
                                    "found " +
                                    DescribeJson(m));
        continue;
      }
      // A material listed twice is reported even within one colour, since the second try_emplace
      // finds it taken. kNone only fills the gap when the shape was wrong, and is never applied,
      // because that problem makes the function return before the last loop.
      const std::string name = m.get<std::string>();
      if (!materials_.count(name)) {
        materialProblems_.push_back(where + ", field \"materials\": no material " + Quote(name) +
                                    " in " + DisplayName("materials.json"));
      } else if (auto [other, fresh] =
                     marked.try_emplace(name, it.key(), shape.value_or(Marker::kNone));
                 !fresh) {
        materialProblems_.push_back(where + ", field \"materials\": material " + Quote(name) +
                                    " is already of colour " + Quote(other->second.first));
      }
    }
  }
  if (materialProblems_.size() != before) return;
  for (const auto& [name, colour] : marked) {
    // The lookup cannot fail, as a name enters marked only after it was found in materials_.
    Material& material = *materials_.find(name)->second;
    material.colour = colour.first;
    material.marker = colour.second;
  }
}

const std::vector<std::string>& ContentStore::MaterialProblems() {
  if (!materialsLoaded_) LoadMaterials();
  return materialProblems_;
}

// The store owns the material; callers get a plain pointer to the one shared object per name.
Material* ContentStore::FindMaterial(std::string_view name, std::string& why) {
  if (!materialsLoaded_) LoadMaterials();
  auto it = materials_.find(name);
  if (it != materials_.end()) return it->second.get();
  why = "no material " + Quote(name) + " in " + DisplayName("materials.json");
  return nullptr;
}

// Clips are made once per name and shared. A name that was not found is not remembered, so the
// disk is asked again next time.
AudioClip* ContentStore::FindClip(std::string_view name, std::string& why) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  fs::path file;
  if (!Resolve("sounds", name, "", "sound clip name", file, why)) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    // Clips are named by the WAV file they were made as; the shipped content holds them
    // compressed, as the Ogg Vorbis file of the same name. The clip keeps the name it is
    // referred to by.
    fs::path compressed = file;
    // Only a ".wav" name has a second form to try, "tap.wav" giving "tap.ogg". For other names
    // compressed stays equal to file, which the tests below read as having no such form.
    if (file.extension() == ".wav") compressed.replace_extension(".ogg");
    if (compressed == file || !fs::is_regular_file(compressed, ec)) {
      why = "no sound clip " + Quote(name) + " in " + DisplayName("sounds/");
      if (compressed != file)
        why += " (nor its compressed form " + Quote(compressed.filename().string()) + ")";
      return nullptr;
    }
    file = compressed;
  }
  auto clip = std::make_unique<AudioClip>(std::string(name), file.string());
  AudioClip* raw = clip.get();
  clips_[std::string(name)] = std::move(clip);
  return raw;
}

// Works as FindClip does, with one cached object per name, but the file must exist under exactly
// the name given.
const Font* ContentStore::FindFont(std::string_view name, std::string& why) {
  auto it = fonts_.find(name);
  if (it != fonts_.end()) return it->second.get();
  fs::path file;
  if (!Resolve("fonts", name, "", "font name", file, why)) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    why = "no font " + Quote(name) + " in " + DisplayName("fonts/");
    return nullptr;
  }
  auto font = std::make_unique<Font>(Font{std::string(name), file.string()});
  const Font* raw = font.get();
  fonts_[std::string(name)] = std::move(font);
  return raw;
}

// ---------------------------------------------------------------- scene source

ContentSceneSource::ContentSceneSource(ContentStore& store) : store_(store) {
  // The list is read once, here. The result is not needed: the usable entries are in files_ either
  // way, and the problems are logged below.
  store_.ReadBuildList(files_, listProblems_);
  for (const std::string& p : listProblems_) Log::Error(p);
}

std::string ContentSceneSource::SceneName(int index) const {
  if (index < 0 || index >= SceneCount()) return {};
  // Drops folder and extension: "scenes/bolt01.json" becomes "bolt01".
  return fs::path(files_[static_cast<std::size_t>(index)]).stem().string();
}

bool ContentSceneSource::Build(int index, Scene& scene) {
  // Cleared before the index is checked, so the list never holds the problems of an earlier build.
  lastProblems_.clear();
  if (index < 0 || index >= SceneCount()) return false;
  const bool ok = store_.BuildScene(files_[static_cast<std::size_t>(index)], scene, lastProblems_);
  for (const std::string& p : lastProblems_) Log::Error(p);
  return ok;
}

}  // namespace pieces
