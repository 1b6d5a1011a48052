// The content folder: the build list, scene files, templates, materials, sound clips and
// fonts (the format is in docs/scene-format.md). Scenes are built all or nothing: every
// problem is collected, and a scene with any problem creates no object.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.h"

namespace pieces {

class Material;
class AudioClip;
struct Font;

class ContentStore {
 public:
  // Templates are kept in world's assets scene, so the store must not outlive world.
  ContentStore(World& world, std::filesystem::path root);
  ~ContentStore();
  ContentStore(const ContentStore&) = delete;
  ContentStore& operator=(const ContentStore&) = delete;

  World& world() const { return world_; }
  const std::filesystem::path& root() const { return root_; }

  // How messages name a file of the content folder: "content/scenes/demo.json", whatever
  // the folder is called on disk, so messages read the same on every machine.
  static std::string DisplayName(std::string_view relative);

  // The scene files listed by build.json, in build order; false, with the problems, when
  // the list cannot be read. Each entry is checked as a name only (not empty, not absolute,
  // no ".."); BuildScene refuses one that leads outside the content folder on disk.
  bool ReadBuildList(std::vector<std::string>& scenes, std::vector<std::string>& problems);

  // Builds the scene file (a path inside the content folder, "scenes/demo.json") into
  // scene: every object, component, field and reference, without running any step. On any
  // problem scene is left without objects, problems lists every one, and false is returned.
  bool BuildScene(std::string_view file, Scene& scene, std::vector<std::string>& problems);
  // As BuildScene, from text already read; display names the file in messages.
  bool BuildSceneText(std::string_view display, std::string_view text, Scene& scene,
                      std::vector<std::string>& problems);

  // A template's root in the world's assets scene, read on first use and then kept. The
  // root stays inactive there so it never runs; World::Instantiate gives active copies
  // unless the template says otherwise. nullptr, with the problems, when it cannot be read.
  GameObject* LoadTemplate(std::string_view name, std::vector<std::string>& problems);
  bool IsTemplateLoaded(std::string_view name) const;
  // The names of every template file under templates/ ("Nut", "boltsort/Bolt"), sorted.
  std::vector<std::string> TemplateNames() const;

  // Assets by name; nullptr with a reason when there is none.
  Material* FindMaterial(std::string_view name, std::string& why);
  AudioClip* FindClip(std::string_view name, std::string& why);
  const Font* FindFont(std::string_view name, std::string& why);
  // Problems of materials.json and markers.json (read once, on first use); empty when they
  // are fine or absent.
  const std::vector<std::string>& MaterialProblems();

 private:
  friend class BuildSession;
  // ResolveContentFileIn inside this store's folder, whose own real path is found once.
  bool Resolve(std::string_view folder, std::string_view name, std::string_view suffix,
               std::string_view what, std::filesystem::path& out, std::string& why);
  void LoadMaterials();
  void LoadMarkers();

  World& world_;
  std::filesystem::path root_;
  std::filesystem::path canonicalRoot_;  // empty when it cannot be found
  bool rootResolved_ = false;
  bool materialsLoaded_ = false;
  std::vector<std::string> materialProblems_;
  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
  std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips_;
  std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts_;
  std::map<std::string, Ref<GameObject>, std::less<>> templates_;
};

// The scenes of build.json, for World::SetSceneSource. A scene that cannot be built logs
// every problem as an error line and leaves the current scene in place.
class ContentSceneSource final : public SceneSource {
 public:
  explicit ContentSceneSource(ContentStore& store);
  // Problems of build.json itself; the source then has no scenes.
  const std::vector<std::string>& listProblems() const { return listProblems_; }
  // Problems of the last Build call.
  const std::vector<std::string>& lastProblems() const { return lastProblems_; }
  const std::string& SceneFile(int index) const { return files_.at(static_cast<size_t>(index)); }

  int SceneCount() const override { return static_cast<int>(files_.size()); }
  std::string SceneName(int index) const override;
  bool Build(int index, Scene& scene) override;

 private:
  ContentStore& store_;
  std::vector<std::string> files_;
  std::vector<std::string> listProblems_;
  std::vector<std::string> lastProblems_;
};

// Turns a name taken from content data into the file root/folder/NAME+suffix. Refused,
// with the reason ("the WHAT "../x" climbs out of content/templates/ with ".."") when the
// name is empty, absolute, climbs with "..", or leads (through a symbolic link) outside the
// content folder: outside data never decides which file is opened. canonicalRoot is the real
// path of root, found once by the caller (empty when it could not be: every name is then
// refused).
bool ResolveContentFileIn(const std::filesystem::path& root,
                          const std::filesystem::path& canonicalRoot, std::string_view folder,
                          std::string_view name, std::string_view suffix, std::string_view what,
                          std::filesystem::path& out, std::string& why);
// The checks of ResolveContentFileIn that need no file system: refused when the name is empty,
// holds control characters or a backslash, is absolute, or climbs with "..". relative is
// NAME+suffix.
bool CheckContentName(std::string_view folder, std::string_view name, std::string_view suffix,
                      std::string_view what, std::filesystem::path& relative, std::string& why);

}  // namespace pieces
