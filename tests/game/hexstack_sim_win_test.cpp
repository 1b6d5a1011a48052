// Every hex stack connect level of the build is won through `pieces sim`: a greedy player
// wins it in a live world, writing its lines as a script; the program plays the script to
// the completion panel, whose Next button then loads the next scene of the build.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "game/common/hexa_tiles.h"
#include "game/hexstack/game_manager_hex_stack.h"
#include "game/hexstack/grid_generator.h"
#include "game/hexstack/matching_manager.h"
#include "game/register_games.h"
#include "game/shell/stars.h"
#include "tests/game/sim_play.h"

namespace pieces::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kSeeds = 8;  // boards tried before the level counts as not won
constexpr int kMaxLines = 60;
constexpr int kSearchBudget = 200000;  // line extensions tried per move

// A stack on the board as a line sees it.
struct Stack {
  const GameObject* object;
  std::string marker;  // the path of the board place under it, which the pointer aims at
  Color color;
  int pieces;
  glm::vec3 position;
};

// The line of same-coloured stacks, each within reach of the one before, that holds the
// most pieces: they all pour onto its last stack, and more than ten pieces clear.
class LineSearch {
 public:
  LineSearch(const std::vector<Stack>& stacks, float reach) : stacks_(stacks) {
    next_.resize(stacks.size());
    for (std::size_t a = 0; a < stacks.size(); ++a)
      for (std::size_t b = 0; b < stacks.size(); ++b)
        if (a != b && ColorsMatch(stacks[a].color, stacks[b].color) &&
            glm::distance(stacks[a].position, stacks[b].position) < reach)
          next_[a].push_back(b);
  }

  std::vector<std::size_t> Best() {
    for (std::size_t start = 0; start < stacks_.size(); ++start) {
      std::vector<std::size_t> line{start};
      std::vector<bool> used(stacks_.size(), false);
      used[start] = true;
      Extend(line, used, stacks_[start].pieces);
    }
    return best_;
  }

 private:
  void Extend(std::vector<std::size_t>& line, std::vector<bool>& used, int pieces) {
    if (line.size() >= 2 && pieces > bestPieces_) {
      best_ = line;
      bestPieces_ = pieces;
    }
    for (std::size_t n : next_[line.back()]) {
      if (used[n] || budget_ <= 0) continue;
      --budget_;
      used[n] = true;
      line.push_back(n);
      Extend(line, used, pieces + stacks_[n].pieces);
      line.pop_back();
      used[n] = false;
    }
  }

  const std::vector<Stack>& stacks_;
  std::vector<std::vector<std::size_t>> next_;
  std::vector<std::size_t> best_;
  int bestPieces_ = 0;
  int budget_ = kSearchBudget;
};

struct Play {
  std::string script;
  int lines = 0;
  int frames = 0;
  int count = 0;
  int stars = 0;    // the rating of the win, by the moves it took
  std::string why;  // empty when won
};

// Seeded play of one level: after every move the board settles, then the line with the most
// pieces is drawn. Stops at the completion panel.
Play PlayGreedy(int index, const std::string& scene, std::uint64_t seed) {
  Play result;
  ScriptedPlay play(PIECES_CONTENT_DIR, seed, kFrame);
  if (!play.Load(index)) {
    result.why = "the scene did not load";
    return result;
  }
  GameManagerHexStack* manager = GameManagerHexStack::Instance.Get();
  GridGenerator* grid = GridGenerator::Instance.Get();
  MatchingManager* matching = MatchingManager::Instance.Get();
  if (!manager || !manager->gameCompletedCanvas || !grid || !matching) {
    result.why = "no GameManagerHexStack with a completion panel, GridGenerator or MatchingManager";
    return result;
  }
  const GameObject& panel = *manager->gameCompletedCanvas;
  const int budget = manager->moveCount;

  std::size_t lastLine = 0;
  for (;;) {
    if (!play.Settle(30.0)) {
      result.why = "the board did not settle";
      return result;
    }
    if (panel.activeSelf()) break;
    if (result.lines == kMaxLines) {
      result.why = "not won in " + std::to_string(kMaxLines) + " lines";
      return result;
    }
    std::vector<Stack> stacks;
    for (const Ref<GameObject>& r : grid->allTiles) {
      const GameObject* object = r.Get();
      const HexaTiles* tiles = object ? object->GetComponent<HexaTiles>() : nullptr;
      Color color;
      if (!tiles || !object->activeInHierarchy() || !TryGetObjectColor(*object, color)) continue;
      Stack s{object, "", color, static_cast<int>(tiles->tiles.size()),
              object->transform().Position()};
      for (const Transform* place : grid->transform().Children()) {
        const glm::vec3 d = place->Position() - s.position;
        if (glm::length(glm::vec2(d.x, d.z)) < 0.01f) s.marker = place->gameObject().Path();
      }
      if (s.marker.empty()) {
        result.why = "a stack stands on no board place";
        return result;
      }
      stacks.push_back(s);
    }
    const std::vector<std::size_t> line =
        LineSearch(stacks, matching->maxConnectionDistance).Best();
    if (line.empty()) {
      result.why = "no two neighbouring stacks share a colour";
      return result;
    }
    lastLine = play.Mark();
    play.Press(stacks[line[0]].marker);
    for (std::size_t i = 1; i < line.size(); ++i) play.Drag(stacks[line[i]].marker);
    std::vector<const GameObject*> drawn;
    for (const Ref<GameObject>& r : matching->connectedObjects) drawn.push_back(r.Get());
    std::vector<const GameObject*> planned;
    for (std::size_t i : line) planned.push_back(stacks[i].object);
    if (drawn != planned) {
      result.why = "the pointer did not draw the planned line";
      return result;
    }
    play.Release();
    ++result.lines;
  }
  result.stars = StarsWithin(budget - manager->moveCount, budget);
  result.why = EndWithPanel(play, lastLine, "Canvas/CompletedPanel",
                            "dump \"GameManagerHexStack\" GameManagerHexStack.currentUnlockCount "
                            "GameManagerHexStack.isGameisFinished",
                            RatedWinOn(scene, "Canvas/CompletedPanel", result.stars).dumps);
  result.frames = static_cast<int>(play.world.frameCount());
  result.count = manager->currentUnlockCount;
  result.script = play.script();
  return result;
}

// The completion panel shows the rating of the win, recorded with the level's progress.
std::string Expect(int index, const std::string& scene, int count, int stars) {
  const RatedWin rated = RatedWinOn(scene, "Canvas/CompletedPanel", stars);
  return PanelExpect(index, "Canvas/CompletedPanel",
                     {{"path", "GameManagerHexStack"},
                      {"components",
                       {{{"type", "GameManagerHexStack"},
                         {"currentUnlockCount", count},
                         {"isGameisFinished", true}}}}},
                     rated.record, rated.shown, BuildSceneCount(PIECES_CONTENT_DIR));
}

class HexStackSimWin : public ::testing::TestWithParam<std::string> {};

TEST_P(HexStackSimWin, TheProgramPlaysTheLevelToItsCompletionPanelAndOn) {
  RegisterGameComponents();
  int index = -1;
  {
    ScriptedPlay probe(PIECES_CONTENT_DIR, 1, kFrame);
    index = probe.IndexOf("scenes/" + GetParam() + ".json");
  }
  ASSERT_GE(index, 0);

  std::string tried;
  const Play won = FirstWinningSeed<Play>(
      kSeeds, [&](std::uint64_t seed) { return PlayGreedy(index, GetParam(), seed); }, tried);
  ASSERT_FALSE(won.script.empty()) << "no seeded board was won:" << tried;

  const SimRun run = RunThroughProgram(
      PIECES_PROGRAM, PIECES_CONTENT_DIR, std::filesystem::path(PIECES_TEST_WORK) / "hexstack_wins",
      GetParam(), won.script, Expect(index, GetParam(), won.count, won.stars));
  EXPECT_EQ(run.status, 0) << run.errors;
  for (const nlohmann::json& line : run.trace)
    EXPECT_FALSE(line["kind"] == "log" && line["level"] == "error") << line.dump();
  std::cout << "[ hexstack ] " << GetParam() << ": " << won.lines << " lines, " << won.frames
            << " frames, count " << won.count << ", " << won.stars << " stars\n";
}

INSTANTIATE_TEST_SUITE_P(Levels, HexStackSimWin,
                         ::testing::ValuesIn(BuildScenesNamed(PIECES_CONTENT_DIR, "hexstack")),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pieces::test
