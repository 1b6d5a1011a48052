// Bolt sort: colours of the pieces, the cover probe, and the play of a level.
#include <algorithm>

#include "game/shell/progress.h"
#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

using BC = BoltInfo::BoltColor;
using NC = NutInfo::NutColor;

bool Near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
  return glm::length(a - b) < eps;
}

class BoltSortTest : public GameWorldTest {
 protected:
  // Loads a level with the level flow and the board, and runs its first frame.
  void Start(const BoardLayout& layout, std::function<void(Scene&)> extra = {}) {
    AddScene([layout, extra](Scene& s) {
      AddLevelShell(s);
      AddBoard(s, layout);
      if (extra) extra(s);
    });
    world.prefs().SetInt("HasSeenTutorial", 1);
    ASSERT_TRUE(world.LoadSceneNow(0));
    Frames(1);
    game = Get<InputManagerBolt>("Game");
    // Nuts leave the heap for their bolt, so they are kept by handle, not by path.
    heap.clear();
    for (Transform* t : Find("Heap")->transform().Children()) heap.push_back(t);
  }
  Transform* Nut(int i) const { return heap[static_cast<std::size_t>(i)]; }
  NutInfo* NutAt(int i) const { return Nut(i)->gameObject().GetComponent<NutInfo>(); }
  BoxCollider* ColliderOf(int i) const { return Nut(i)->gameObject().GetComponent<BoxCollider>(); }
  BoltInfo* Bolt(int i) const { return Get<BoltInfo>("Bolts/Bolt " + std::to_string(i)); }
  glm::vec3 BoxPosition(int i) const {
    return Find("Boxes/Box " + std::to_string(i))->transform().Position();
  }
  glm::vec3 PlacePosition(int bolt, int k) const {
    return Find("Bolts/Bolt " + std::to_string(bolt) + "/Places/P" + std::to_string(k))
        ->transform()
        .Position();
  }
  std::vector<Transform*> BoxNuts() const {
    std::vector<Transform*> out;
    for (const Ref<Transform>& n : game->nuts) out.push_back(n.Get());
    return out;
  }
  int CountSound(const std::string& label) {
    const auto s = Sounds();
    return static_cast<int>(std::count(s.begin(), s.end(), label));
  }
  int EffectCount(const std::string& path) {
    int n = 0;
    for (const PlayedEffect& e : fx().played) n += e.object == path;
    return n;
  }
  void TapAll(std::initializer_list<int> nuts) {
    for (int i : nuts) Tap(*Nut(i));
  }

  InputManagerBolt* game = nullptr;
  std::vector<Transform*> heap;
};

TEST_F(BoltSortTest, PiecesWearTheirPaletteColour) {
  BoardLayout layout;
  for (int i = 0; i < 9; ++i) {
    layout.bolts.push_back(static_cast<BC>(i));
    layout.nuts.push_back(static_cast<NC>(i));
  }
  layout.bolts.push_back(static_cast<BC>(12));  // outside the palette
  Start(layout);
  const auto palette = Palette();
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(kPaletteNames[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Bolt(i)->boltName, kPaletteNames[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Bolt(i)->childRenderers[0]->sharedMaterial, palette[static_cast<std::size_t>(i)]);
    EXPECT_EQ(NutAt(i)->nutName, Bolt(i)->boltName);
    EXPECT_EQ(NutAt(i)->myRenderer->sharedMaterial, palette[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(Bolt(9)->boltName, "");
  EXPECT_EQ(Bolt(9)->childRenderers[0]->sharedMaterial, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Invalid nut color!"));
}

TEST_F(BoltSortTest, CoverProbeSwitchesTheCollider) {
  struct Case {
    const char* name;
    float boxWidth, boxHeight;
    glm::vec3 cover;  // the centre of a 0.5-unit cube, relative to the nut
    bool enabled;
  };
  const Case cases[] = {
      {"nothing above", 1, 1, {0, -5, 0}, true},
      {"cover above", 1, 1, {0, 2, 0}, false},
      {"beside a narrow probe", 1, 1, {0.8f, 2, 0}, true},
      {"beside a wide probe", 2, 1, {0.8f, 2, 0}, false},
      {"inside a tall probe's start", 1, 1, {0, 0.6f, 0}, true},
      {"above a low probe's start", 1, 0.5f, {0, 0.6f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    TestScenes source;
    source.builders.push_back([&](Scene& s) {
      GameObject* nut = s.CreateGameObject("Nut");
      nut->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
      auto* info = nut->AddComponent<NutInfo>();
      info->boxWidth = c.boxWidth;
      info->boxHeight = c.boxHeight;
      GameObject* cover = s.CreateGameObject("Cover");
      cover->transform().SetLocalPosition(c.cover);
      cover->AddComponent<BoxCollider>()->size = glm::vec3(0.5f);
    });
    w.SetSceneSource(&source);
    ASSERT_TRUE(w.LoadSceneNow(0));
    w.Step(kDt);
    auto* collider = w.scene().FindPath("Nut")->GetComponent<BoxCollider>();
    EXPECT_EQ(collider->enabled(), c.enabled);

    // The next probe follows the cover as it comes and goes.
    Transform& cover = w.scene().FindPath("Cover")->transform();
    cover.SetLocalPosition({0, -5, 0});
    w.Step(kDt);
    EXPECT_TRUE(collider->enabled());
    cover.SetLocalPosition(c.cover);
    w.Step(kDt);
    EXPECT_EQ(collider->enabled(), c.enabled);

    // A placed nut probes no more.
    w.scene().FindPath("Nut")->GetComponent<NutInfo>()->isPlaced = true;
    cover.SetLocalPosition(c.enabled ? glm::vec3(0, 2, 0) : glm::vec3(0, -5, 0));
    w.Step(kDt);
    EXPECT_EQ(collider->enabled(), c.enabled);
  }
}

TEST_F(BoltSortTest, ThreeMatchingPicksClearTheBolt) {
  Start({{BC::blue, BC::green, BC::red}, {NC::blue, NC::blue, NC::blue}});
  ASSERT_EQ(game->comingBolts.size(), 3u);
  ASSERT_EQ(game->currentBolt.Get(), Bolt(0));
  TapAll({0, 1, 2});
  const std::uint64_t third = world.frameCount();
  ASSERT_EQ(Bolt(0)->currentComingNut.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(NutAt(i)->isPlaced);
    EXPECT_EQ(Bolt(0)->currentComingNut[static_cast<std::size_t>(i)].Get(), Nut(i));
    EXPECT_EQ(Nut(i)->Parent(), &Find("Bolts/Bolt 0/Places")->transform());
  }
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"ItemPick", "ItemPick", "ItemPick"}));

  // The third nut lands 0.5 s after its pick: the bolt starts to shrink, with the blast.
  StepUntil([&] { return EffectCount("Blast") > 0; }, 200);
  EXPECT_EQ(world.frameCount() - third, 60u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(Nut(i)->Position(), PlacePosition(0, i)));
  EXPECT_EQ(Bolt(0)->tempList.size(), 3u);

  // The shrink ends 0.25 s later with the sound; the front bolt goes.
  StepUntil([&] { return CountSound("FoodPurchase") > 0; }, 200);
  EXPECT_EQ(world.frameCount() - third, 90u);
  EXPECT_FALSE(Find("Bolts/Bolt 0")->activeSelf());

  // The next bolt is current 0.5 s after the landing; the queue closes up by 0.75 s.
  StepUntil([&] { return game->currentBolt.Get() == Bolt(1); }, 200);
  EXPECT_EQ(world.frameCount() - third, 120u);
  Run(0.5);
  EXPECT_NEAR(Bolt(1)->transform().Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(Bolt(2)->transform().Position().x, 3.0f, 1e-4f);
  EXPECT_EQ(game->comingBolts.size(), 2u);
  EXPECT_EQ(EffectCount("Blast"), 1);
}

TEST_F(BoltSortTest, MatchingPickOntoAFullBoltGoesToABox) {
  Start({{BC::blue, BC::green}, {NC::blue, NC::blue, NC::blue, NC::blue}});
  TapAll({0, 1, 2, 3});
  EXPECT_EQ(Bolt(0)->currentComingNut.size(), 3u);
  EXPECT_EQ(BoxNuts(), std::vector<Transform*>{Nut(3)});
  EXPECT_FALSE(ColliderOf(3)->enabled());
  EXPECT_EQ(Sounds().back(), "TicketPurchase");
  Run(0.5);
  EXPECT_TRUE(Near(Nut(3)->Position(), BoxPosition(0)));
}

TEST_F(BoltSortTest, SixthBoxEndsTheGameAtOnce) {
  Start({{BC::blue}, {NC::green, NC::red, NC::green, NC::red, NC::green, NC::red, NC::green}});
  TapAll({0, 1, 2, 3, 4});
  EXPECT_FALSE(game->isGameOver);
  Tap(*Nut(5));
  EXPECT_TRUE(game->isGameOver);
  EXPECT_TRUE(Find("Canvas/Lose")->activeSelf());
  EXPECT_FALSE(Near(Nut(5)->Position(), BoxPosition(5)));  // still in the air
  const std::size_t sounds = audio().played.size();
  Tap(*Nut(6));
  EXPECT_FALSE(NutAt(6)->isPlaced);
  EXPECT_EQ(audio().played.size(), sounds);
  Run(0.5);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(Nut(i)->Position(), BoxPosition(i))) << i;
}

// The nuts of the new bolt's colour leave the boxes for it; the others close up.
TEST_F(BoltSortTest, BoxNutsFeedTheNewBolt) {
  struct Case {
    const char* name;
    std::vector<NC> nuts;    // all picked in order; the last three are blue
    std::vector<int> fed;    // onto the green bolt, in order
    std::vector<int> boxes;  // left in the boxes, in order
  };
  const Case cases[] = {
      {"two of four",
       {NC::red, NC::green, NC::red, NC::green, NC::blue, NC::blue, NC::blue},
       {1, 3},
       {0, 2}},
      {"three of four",
       {NC::green, NC::green, NC::red, NC::green, NC::green, NC::blue, NC::blue, NC::blue},
       {0, 1, 3},
       {2, 4}},
      {"none", {NC::red, NC::red, NC::blue, NC::blue, NC::blue}, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;  // each case in a world of its own
    TestScenes source;
    source.builders.push_back([&](Scene& s) {
      AddLevelShell(s);
      AddBoard(s, {{BC::blue, BC::green, BC::red}, c.nuts});
      // The heap holds eight: the eighth starts a second row, out of the first's way.
      if (c.nuts.size() > 7)
        s.FindPath("Heap/Nut 7")->transform().SetLocalPosition({0.0f, -4.0f, 3.0f});
    });
    w.SetSceneSource(&source);
    w.prefs().SetInt("HasSeenTutorial", 1);
    ASSERT_TRUE(w.LoadSceneNow(0));
    w.Step(kDt);
    const std::vector<Transform*> heapNuts = w.scene().FindPath("Heap")->transform().Children();
    auto nut = [&](int i) { return heapNuts[static_cast<std::size_t>(i)]; };
    for (int i = 0; i < static_cast<int>(c.nuts.size()); ++i) {
      const glm::vec3 p = Camera::Main(w)->WorldToScreenPoint(nut(i)->Position());
      w.input().QueuePointerDown({p.x, p.y});
      w.input().QueuePointerUp({p.x, p.y});
      w.Step(kDt);
    }
    auto* input = w.scene().FindPath("Game")->GetComponent<InputManagerBolt>();
    auto* green = w.scene().FindPath("Bolts/Bolt 1")->GetComponent<BoltInfo>();
    for (int i = 0; i < 200 && input->currentBolt.Get() != green; ++i) w.Step(kDt);
    ASSERT_EQ(input->currentBolt.Get(), green);

    std::vector<Transform*> fed, boxes;
    for (int i : c.fed) fed.push_back(nut(i));
    for (int i : c.boxes) boxes.push_back(nut(i));
    std::vector<Transform*> coming, waiting;
    for (const auto& r : green->currentComingNut) coming.push_back(r.Get());
    for (const auto& r : input->nuts) waiting.push_back(r.Get());
    EXPECT_EQ(coming, fed);
    EXPECT_EQ(green->tempList.size(), fed.size());
    EXPECT_EQ(waiting, boxes);

    // Mid-hop every box nut is in the air and turning about Z, even one that stays put.
    for (int i = 0; i < 30; ++i) w.Step(kDt);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const glm::vec3 box =
          w.scene().FindPath("Boxes/Box " + std::to_string(i))->transform().Position();
      EXPECT_GT(boxes[i]->Position().y, box.y + 0.5f) << i;
      EXPECT_LT(std::abs(glm::dot(boxes[i]->Rotation(), glm::quat(1, 0, 0, 0))), 0.99f) << i;
    }
    for (int i = 0; i < 30; ++i) w.Step(kDt);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const glm::vec3 box =
          w.scene().FindPath("Boxes/Box " + std::to_string(i))->transform().Position();
      EXPECT_TRUE(Near(boxes[i]->Position(), box)) << i;
    }
    for (std::size_t k = 0; k < fed.size(); ++k) {
      const glm::vec3 place =
          w.scene().FindPath("Bolts/Bolt 1/Places/P" + std::to_string(k))->transform().Position();
      EXPECT_TRUE(Near(fed[k]->Position(), place)) << k;
    }
    // Three fed nuts clear the bolt by themselves.
    int blasts = 0;
    for (const PlayedEffect& e : static_cast<RecordingFx&>(w.fx()).played)
      blasts += e.object == "Blast";
    EXPECT_EQ(blasts, fed.size() == 3 ? 2 : 1);
  }
}

TEST_F(BoltSortTest, BoltIsClearedOnceWhenFedAndPickedNutsLand) {
  Start({{BC::blue, BC::green, BC::red},
         {NC::green, NC::green, NC::blue, NC::blue, NC::blue, NC::green}});
  TapAll({0, 1, 2, 3, 4});
  ASSERT_GT(StepUntil([&] { return game->currentBolt.Get() == Bolt(1); }, 200), 0);
  // The two fed nuts are in the air when the third is picked.
  Tap(*Nut(5));
  EXPECT_EQ(Bolt(1)->currentComingNut.size(), 3u);
  ASSERT_GT(StepUntil([&] { return game->currentBolt.Get() == Bolt(2); }, 300), 0);
  Run(1.0);
  EXPECT_EQ(EffectCount("Blast"), 2);
  EXPECT_EQ(CountSound("FoodPurchase"), 2);
  EXPECT_TRUE(Find("Bolts/Bolt 2")->activeSelf());
  EXPECT_EQ(game->comingBolts.size(), 1u);
}

TEST_F(BoltSortTest, ClearingTheLastBoltWins) {
  Start({{BC::yellow}, {NC::yellow, NC::yellow, NC::yellow, NC::green}});
  TapAll({0, 1, 2});
  ASSERT_GT(StepUntil([&] { return !game->currentBolt; }, 200), 0);
  EXPECT_TRUE(game->comingBolts.empty());
  EXPECT_FALSE(game->isGameOver);
  EXPECT_TRUE(Find("Canvas/Win")->activeSelf());
  EXPECT_EQ(EffectCount("Confetti"), 1);
  // A pick after the win goes to a box.
  Tap(*Nut(3));
  EXPECT_EQ(BoxNuts(), std::vector<Transform*>{Nut(3)});
}

TEST_F(BoltSortTest, TheWinIsRatedByTheMostNutsTheBoxesHeld) {
  // Green nuts go to the boxes (the bolt is yellow), then three yellows clear it: 3 stars
  // with at most two boxes used, 2 with three, 1 with four or five.
  struct Case {
    int boxed, stars;
  };
  for (const Case& c : {Case{0, 3}, Case{2, 3}, Case{3, 2}, Case{4, 1}, Case{5, 1}}) {
    SCOPED_TRACE(std::to_string(c.boxed) + " nuts in the boxes");
    scenes.builders.clear();
    // The progress keeps the best rating: each case starts without one.
    world.prefs().DeleteKey(LevelProgressKey("test0"));
    BoardLayout layout{{BC::yellow}, {}};
    for (int i = 0; i < c.boxed; ++i) layout.nuts.push_back(NC::green);
    layout.nuts.insert(layout.nuts.end(), {NC::yellow, NC::yellow, NC::yellow});
    Start(layout);
    for (int i = 0; i < c.boxed + 3; ++i) {
      Tap(*Nut(i));
      Run(0.6);
    }
    ASSERT_GT(StepUntil([&] { return !game->currentBolt; }, 300), 0);
    EXPECT_EQ(BoltSortGameManager::Instance->winStars(), c.stars);
    EXPECT_EQ(ProgressOf(world, 0).stars, c.stars);
  }
}

TEST_F(BoltSortTest, InactiveBoltsAreNotQueued) {
  Start({{BC::blue, BC::green, BC::red}, {}},
        [](Scene& s) { s.FindPath("Bolts/Bolt 1")->SetActive(false); });
  ASSERT_EQ(game->comingBolts.size(), 2u);
  EXPECT_EQ(game->comingBolts[0].Get(), Bolt(0));
  EXPECT_EQ(game->comingBolts[1].Get(), Find("Bolts/Bolt 2")->GetComponent<BoltInfo>());
}

TEST_F(BoltSortTest, APlacedNutIsNeverSentTwice) {
  Start({{BC::blue, BC::green}, {NC::blue, NC::green}});
  Tap(*Nut(0));
  Tap(*Nut(0));  // in the air
  Run(0.6);
  ASSERT_TRUE(ColliderOf(0)->enabled());
  Tap(*Nut(0));  // on the bolt, collider still on
  EXPECT_EQ(Bolt(0)->currentComingNut.size(), 1u);
  EXPECT_EQ(Bolt(0)->tempList.size(), 1u);
  EXPECT_TRUE(game->nuts.empty());
  EXPECT_EQ(Sounds(), std::vector<std::string>{"ItemPick"});
}

}  // namespace
}  // namespace pieces::test
