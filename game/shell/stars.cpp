/*
 * Rates a win by comparing whole numbers, and redraws a row of stars and a label only when the win
 * flow's rating differs from the one last drawn.
 */
#include "game/shell/stars.h"

#include <string>

#include "engine/core/reflect_types.h"
#include "engine/ui/ui.h"
#include "game/shell/bolt_sort_game_manager.h"

namespace pieces {

// With a budget of 5, using 7 rates 2 (14 <= 15) and using 8 rates 1 (16 > 15). The long long
// factors keep the products from overflowing int.
int StarsWithin(int used, int budget) {
  if (budget <= 0 || used <= budget) return 3;
  // Whole numbers: used <= 1.5 * budget.
  if (2LL * used <= 3LL * budget) return 2;
  return 1;
}

void StarsView::Start() {
  Update();
}

void StarsView::Update() {
  const BoltSortGameManager* flow = BoltSortGameManager::Instance.Get();
  // Without a flow the rating is 0; shown_ starts at -1, so even that is drawn the first time, as
  // "0 / 3".
  const int rating = flow ? flow->winStars() : 0;
  if (rating != shown_) Show(rating);
}

void StarsView::Show(int rating) {
  shown_ = rating;
  for (std::size_t i = 0; i < stars.size(); ++i)
    if (Text* star = stars[i].Get())
      star->color = static_cast<int>(i) < rating ? onColor : offColor;
  if (Text* text = label.Get()) text->text = std::to_string(rating) + " / 3";
}

void StarsView::Reflect(TypeBuilder<StarsView>& t) {
  t.Field("stars", &StarsView::stars)
      .Field("label", &StarsView::label)
      .Field("onColor", &StarsView::onColor)
      .Field("offColor", &StarsView::offColor);
}

}  // namespace pieces
