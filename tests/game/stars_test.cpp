// The rating of a win: the budget rule, the hex games' moves against their budget, and the
// rating kept with the level's progress and shown on a panel.
#include <string>

#include "game/hexblast/game_manager_blast.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/shell/progress.h"
#include "game/shell/stars.h"
#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

TEST(StarsWithin, ThreeWithinTheBudgetTwoWithinHalfAgainOneBeyond) {
  struct Case {
    int used, budget, stars;
  };
  for (const Case& c : {Case{0, 20, 3}, Case{20, 20, 3}, Case{21, 20, 2}, Case{30, 20, 2},
                        Case{31, 20, 1}, Case{60, 20, 1}, Case{3, 2, 2}, Case{4, 2, 1},
                        Case{6, 4, 2}, Case{7, 4, 1}, Case{9, 7, 2}, Case{11, 7, 1},
                        // A level without a budget rates every win 3.
                        Case{5, 0, 3}, Case{5, -1, 3}})
    EXPECT_EQ(StarsWithin(c.used, c.budget), c.stars) << c.used << " of " << c.budget;
}

// A level scene with its level flow, a hex game's manager with a budget of 4 moves, and a
// panel with three stars.
class HexRatingTest : public GameWorldTest {
 protected:
  void Open(bool blast) {
    AddScene([blast](Scene& s) {
      AddLevelShell(s);
      GameObject* game = s.CreateGameObject("Game");
      if (blast)
        game->AddComponent<GameManagerBlast>()->moveCount = 4;
      else
        game->AddComponent<GameManagerHexStack>()->moveCount = 4;
      GameObject* stars = s.CreateGameObject("Stars", &s.FindPath("Canvas")->transform());
      auto* view = stars->AddComponent<StarsView>();
      for (int i = 1; i <= 3; ++i) {
        GameObject* star = s.CreateGameObject("Star " + std::to_string(i), &stars->transform());
        view->stars.push_back(star->AddComponent<Text>());
      }
    });
    ASSERT_TRUE(world.LoadSceneNow(0));
    Frames(1);
  }
  void Move(bool blast) {
    if (blast)
      GameManagerBlast::Instance->UpdateMoves();
    else
      GameManagerHexStack::Instance->CountMove();
  }
  void Win(bool blast) {
    if (blast)
      GameManagerBlast::Instance->GameWon();
    else
      GameManagerHexStack::Instance->LevelCompleted();
  }
  int Lit() const {
    int lit = 0;
    for (int i = 1; i <= 3; ++i)
      lit +=
          Get<Text>("Canvas/Stars/Star " + std::to_string(i))->color == StarsView().onColor ? 1 : 0;
    return lit;
  }
};

TEST_F(HexRatingTest, TheMovesOfTheFirstWinRateItOnThePanelAndInTheProgress) {
  struct Case {
    int moves, stars;
  };
  for (const bool blast : {true, false}) {
    for (const Case& c :
         {Case{2, 3}, Case{4, 3}, Case{5, 2}, Case{6, 2}, Case{7, 1}, Case{12, 1}}) {
      SCOPED_TRACE(std::string(blast ? "hex blast, " : "hex stack, ") + std::to_string(c.moves) +
                   " moves");
      world.prefs().DeleteKey(LevelProgressKey(world.SceneName(0)));
      scenes.builders.clear();
      Open(blast);
      // The counter goes below zero: nothing but the goal ends a hex level.
      for (int i = 0; i < c.moves; ++i) Move(blast);
      Win(blast);
      EXPECT_EQ(BoltSortGameManager::Instance->winStars(), c.stars);
      EXPECT_EQ(ProgressOf(world, 0).stars, c.stars);
      EXPECT_TRUE(ProgressOf(world, 0).won);
      Frames(1);
      EXPECT_EQ(Lit(), c.stars);
      // Later moves and wins (a hex blast arrival at the goal again) keep the rating.
      for (int i = 0; i < 10; ++i) Move(blast);
      Win(blast);
      Frames(1);
      EXPECT_EQ(BoltSortGameManager::Instance->winStars(), c.stars);
      EXPECT_EQ(Lit(), c.stars);
    }
  }
}

}  // namespace
}  // namespace pieces::test
