// Framing: a camera that fits its level's play area into the screen at any size.
//
// A level's camera opts in with one component entry, {"type": "CameraFit"}, usually with
// the scenery that does not count left out ({"type": "CameraFit", "exclude": ["Table"]}).
// The play area is computed from the scene itself: the bounds of every renderer and every
// empty place (a bare transform, such as a slot) in the scene, UI and cameras aside. The
// camera keeps its rotation and its field of view; it moves along its own axes so that the
// play area fills the free part of the screen (the safe area less the level's UI bands)
// less a margin. A perspective camera moves nearer or farther (its distance is what
// changes: the look of the pieces stays the same at every aspect); an orthographic one,
// whose distance changes nothing on the screen, changes its orthographicSize. It refits
// whenever the screen or its safe area changes (a window resized, a phone turned).
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;
class World;

// What a framing is asked to fit: world points (corners of bounds), and the screen
// rectangle (pixels, origin bottom left) they must come to lie in. A fit may hold several
// groups, each with its own rectangle (the row's members are fitted without the margin).
struct FitGroup {
  std::vector<glm::vec3> points;
  Rect area;
};

class CameraFit final : public Component {
 public:
  // Subtrees that count; empty: every root of the scene.
  std::vector<Ref<GameObject>> include;
  // Subtrees left out (a table, a backdrop): scenery that may run past the screen.
  std::vector<Ref<GameObject>> exclude;
  // A queue whose children stand in a row that may run past the screen (the bolts): its
  // first rowShown active children always count; any other child is either wholly on the
  // screen, and then counts, or wholly off it. None: every child counts like any object.
  Ref<GameObject> row;
  int rowShown = 1;
  // Room kept free around the play area, as a fraction of the safe area's shorter side.
  float margin = 0.04f;
  // The reach of an empty place (a slot, a drop point) around its position, world units.
  float placeRadius = 0.4f;

  void Awake() override;
  void LateUpdate() override;

  // Fits the camera now, to the world's current screen.
  void Fit();

  // The screen rectangle (pixels) that the play area is fitted into: the safe area less
  // the bands the level's own UI takes at its edges, less the margin.
  Rect FitArea() const;
  // The objects that count, as the fit sees them now.
  void PlayObjects(std::vector<GameObject*>& out) const;

  static void Reflect(TypeBuilder<CameraFit>& t);

 private:
  // The free area less the margin (the safe area less it, when too little is left).
  Rect WithMargin(Rect free) const;
  // Calls visit with each object that counts, in hierarchy order (PlayObjects' list).
  template <class Visit>
  void ForEachPlayObject(Visit&& visit) const;

  bool fitted_ = false;
  // The first frame's late step fits again: by then every component has started, and
  // content made as the level starts (a generated board) is in place.
  bool settled_ = false;
  glm::vec2 fittedScreen_{0.0f};
  glm::vec4 fittedInsets_{0.0f};
};

// The safe area: the screen less the insets the device keeps for itself (a notch, rounded
// corners, a home bar), which World::safeInsets gives as left, bottom, right, top.
Rect SafeArea(const World& world);

// The non-modal UI elements of the scene that show something (an image or a text), with
// their screen rectangles. A panel stretched over the whole screen is modal, and with it
// everything inside it. An element that is anchored to the left or right edge and lies
// wholly off the screen is waiting to slide in: it counts where it comes to rest, against
// its edge (anchored X 0).
struct UiBlock {
  const GameObject* object;
  Rect rect;
};
void NonModalUi(const World& world, std::vector<UiBlock>& out, bool atRest);

// The free part of the safe area once every block has taken the band along the screen
// edge that costs the least room.
Rect FreeArea(const Rect& safe, const std::vector<UiBlock>& blocks);

// The world bounds of one object as the fit counts it (a renderer's bounds, or a place's
// reach); false when the object shows nothing and is no place.
bool PlayBounds(const GameObject& object, float placeRadius, glm::vec3& min, glm::vec3& max);

// The screen rectangle (pixels) of world bounds seen through the camera.
Rect ScreenBounds(const Camera& camera, const glm::vec3& min, const glm::vec3& max);

// Moves the camera (and for an orthographic one sets its size) so that the points of every
// group lie in the group's area, as large as they fit, centred between the limits; the
// rotation and field of view are kept.
void FitCamera(Camera& camera, const std::vector<FitGroup>& groups);

}  // namespace pieces
