// The goal and the end of a colour tray level. Three objects of one colour in the tray are
// matched: once their line-up has ended (no move of theirs runs) they leave the tray,
// shrinking away, and the objects after them close up onto the freed slots. The level is
// won when every object has been matched, and lost when the tray is full with no three of
// a colour. It presents the end through the level flow; a win is rated by the most objects
// the tray held at once.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class SelectObjects;

class ColourTrayGoal final : public Component {
 public:
  // Set once the level has ended; the goal then looks no more.
  bool won = false;
  bool lost = false;
  // The most entries the tray has listed at once.
  int mostInTray = 0;

  void Start() override;
  void LateUpdate() override;

  // The distinct objects of the first colour of the tray (in the order colours are first
  // seen there) that has three or more distinct objects in it; empty when none has. An
  // object listed twice counts once: three are three objects.
  static std::vector<GameObject*> FirstThree(const SelectObjects& tray);
  // The rating of a win by the most objects the tray held at once.
  static int StarsFor(int mostInTray);

  static void Reflect(TypeBuilder<ColourTrayGoal>& t);

 private:
  void Leave(SelectObjects& tray, const std::vector<GameObject*>& three);
  void CloseUp(SelectObjects& tray);
  bool AllMatched() const;

  Ref<SelectObjects> tray_;
  std::vector<Ref<GameObject>> objects_;
  std::vector<Ref<GameObject>> matched_;
};

}  // namespace pieces
