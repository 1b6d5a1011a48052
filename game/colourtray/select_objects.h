// The colour tray game: a tapped object moves into the next free tray slot; after every
// arrival the first colour with three or more objects in the tray is lined up in a row.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Camera;

class SelectObjects final : public Component {
 public:
  // The tray slots, index 0 first; the n-th arrival goes to ObjPos[n - 1].
  std::vector<Ref<Transform>> ObjPos;
  // The objects in the tray in arrival order; it only grows.
  std::vector<Ref<GameObject>> currentObj;
  // The object pressed in the current tap.
  Ref<GameObject> selectedObject;

  void Start() override;
  void Update() override;

  void StartMoving(GameObject* _selectedObject);
  // The tray's objects by colour (all four channels equal), colours in the order of their
  // first sight, each group in tray order; an object without a coloured renderer is in none.
  // distinct: an object listed twice is in its group once.
  std::vector<std::vector<GameObject*>> ColourGroups(bool distinct) const;

  static void Reflect(TypeBuilder<SelectObjects>& t);

 private:
  void CheckMatchingColors();
  void ArrangeObjects(std::vector<GameObject*>& objects);

  Ref<Camera> mainCamera;
};

}  // namespace pieces
