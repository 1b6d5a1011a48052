// The rating of a level's win, 1 to 3 stars, and the panel element that shows it.
#pragma once

#include <vector>

#include "engine/core/object.h"
#include "engine/render/assets.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Text;

// The rating of a win against a budget of moves (or boxes, or slots): 3 stars within the
// budget, 2 within one and a half times it, 1 beyond. A level without a budget (0 or less)
// rates every win 3.
int StarsWithin(int used, int budget);

// Shows the rating of the level's win (BoltSortGameManager::winStars) on a win or completion
// panel: the first winStars of `stars` in onColor, the others in offColor, and the rating
// in `label` ("2 / 3"). It follows the rating every frame, so a panel shown before its
// rating was set, or shown again, always tells the current one.
class StarsView final : public Component {
 public:
  std::vector<Ref<Text>> stars;
  Ref<Text> label;
  Color onColor{1.0f, 0.8f, 0.2f, 1.0f};
  Color offColor{1.0f, 1.0f, 1.0f, 0.3f};

  void Start() override;
  void Update() override;
  static void Reflect(TypeBuilder<StarsView>& t);

 private:
  void Show(int rating);
  int shown_ = -1;
};

}  // namespace pieces
