// Every hex blast level of the build is won through `pieces sim`: a greedy player wins it in
// a live world, writing its taps as a script; the program plays the script to the win
// panel, whose Next button then loads the next scene of the build.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>

#include "engine/physics/colliders.h"
#include "game/common/hexa_tiles.h"
#include "game/hexblast/blast_spawnner.h"
#include "game/hexblast/game_manager_blast.h"
#include "game/hexblast/hexa_tile.h"
#include "game/hexblast/tap_manager.h"
#include "game/register_games.h"
#include "game/shell/stars.h"
#include "tests/game/sim_play.h"

namespace pieces::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kSeeds = 8;  // boards tried before the level counts as not won
constexpr int kMaxTaps = 80;
constexpr std::size_t kFullStack = 11;

// The cell a tap at a grid place reaches, as the tap input finds it.
HexaTile* CellAt(ScriptedPlay& play, const std::string& place) {
  const auto hit = play.world.physics().PickAt(play.ScreenPoint(place));
  if (!hit || hit->gameObject->tag != "Selectable" || !hit->gameObject->activeInHierarchy())
    return nullptr;
  return hit->gameObject->GetComponent<HexaTile>();
}

std::size_t TopRun(const HexaTiles& stack, const std::string& kind) {
  std::size_t n = 0;
  for (auto it = stack.tiles.rbegin(); it != stack.tiles.rend(); ++it, ++n) {
    const Tiles* t = *it ? (*it)->GetComponent<Tiles>() : nullptr;
    if (!t || t->tileName != kind) break;
  }
  return n;
}

// The height a tap would leave the cell's stack at: its own pieces and the run of top
// pieces of its kind that each member of its group gives. 0 when the tap moves nothing.
std::size_t HeightAfterTap(const HexaTile& cell) {
  const HexaTiles* own = cell.gameObject().GetComponent<HexaTiles>();
  if (!own || own->tiles.empty() || !own->tiles.back()) return 0;
  const Tiles* top = own->tiles.back()->GetComponent<Tiles>();
  if (!top) return 0;
  std::size_t moved = 0;
  for (const Ref<GameObject>& member : cell.neighboringObj)
    if (member && member->activeInHierarchy())
      if (const HexaTiles* stack = member->GetComponent<HexaTiles>())
        moved += TopRun(*stack, top->tileName);
  return moved == 0 ? 0 : own->tiles.size() + moved;
}

struct Play {
  std::string script;
  int taps = 0;
  int frames = 0;
  int score = 0;
  int stars = 0;    // the rating of the win, by the moves it took
  std::string why;  // empty when won
};

// Seeded play of one level: after every move the board settles; the tap goes to the cell
// whose stack it makes tallest, a blast first. Stops at the win panel.
Play PlayGreedy(int index, const std::string& scene, std::uint64_t seed) {
  Play result;
  ScriptedPlay play(PIECES_CONTENT_DIR, seed, kFrame);
  if (!play.Load(index)) {
    result.why = "the scene did not load";
    return result;
  }
  GameManagerBlast* manager = GameManagerBlast::Instance.Get();
  const GameObject* grid = play.world.scene().FindPath("Board/Grid");
  if (!manager || !manager->winPanel || !grid) {
    result.why = "no GameManagerBlast with a win panel, or no Board/Grid";
    return result;
  }
  const int budget = manager->moveCount;
  std::vector<std::string> places;
  for (const Transform* place : grid->transform().Children())
    places.push_back("Board/Grid/" + place->gameObject().name);

  std::size_t lastTap = 0;
  for (;;) {
    if (!play.Settle(20.0)) {
      result.why = "the board did not settle";
      return result;
    }
    if (manager->winPanel->activeSelf()) break;
    if (result.taps == kMaxTaps) {
      result.why = "not won in " + std::to_string(kMaxTaps) + " taps";
      return result;
    }
    std::optional<std::string> best;
    std::size_t bestHeight = 0;
    for (const std::string& place : places) {
      const HexaTile* cell = CellAt(play, place);
      const std::size_t height = cell ? HeightAfterTap(*cell) : 0;
      const bool blast = height >= kFullStack;
      if (height > 0 && (!best || (blast && bestHeight < kFullStack) ||
                         (blast == (bestHeight >= kFullStack) && height > bestHeight))) {
        best = place;
        bestHeight = height;
      }
    }
    if (!best) {
      result.why = "no tap moves a piece";
      return result;
    }
    lastTap = play.Mark();
    play.Tap(*best);
    ++result.taps;
  }
  result.stars = StarsWithin(budget - manager->moveCount, budget);
  result.why = EndWithPanel(play, lastTap, "Canvas/WinPanel",
                            "dump \"HexBlast\" GameManagerBlast.currentCount",
                            RatedWinOn(scene, "Canvas/WinPanel", result.stars).dumps);
  result.frames = static_cast<int>(play.world.frameCount());
  result.score = manager->currentCount;
  result.script = play.script();
  return result;
}

// The win panel shows the rating of the win, recorded with the level's progress.
std::string Expect(int index, const std::string& scene, int score, int stars) {
  const RatedWin rated = RatedWinOn(scene, "Canvas/WinPanel", stars);
  return PanelExpect(index, "Canvas/WinPanel",
                     {{"path", "HexBlast"},
                      {"components", {{{"type", "GameManagerBlast"}, {"currentCount", score}}}}},
                     rated.record, rated.shown, BuildSceneCount(PIECES_CONTENT_DIR));
}

class HexBlastSimWin : public ::testing::TestWithParam<std::string> {};

TEST_P(HexBlastSimWin, TheProgramPlaysTheLevelToItsWinPanelAndOn) {
  RegisterGameComponents();
  const std::string file = "scenes/" + GetParam() + ".json";
  int index = -1;
  {
    ScriptedPlay probe(PIECES_CONTENT_DIR, 1, kFrame);
    index = probe.IndexOf(file);
  }
  ASSERT_GE(index, 0) << file << " is not in the build list";

  std::string tried;
  const Play won = FirstWinningSeed<Play>(
      kSeeds, [&](std::uint64_t seed) { return PlayGreedy(index, GetParam(), seed); }, tried);
  ASSERT_FALSE(won.script.empty()) << "no seeded board was won:" << tried;

  const SimRun run = RunThroughProgram(
      PIECES_PROGRAM, PIECES_CONTENT_DIR, std::filesystem::path(PIECES_TEST_WORK) / "hexblast_wins",
      GetParam(), won.script, Expect(index, GetParam(), won.score, won.stars));
  EXPECT_EQ(run.status, 0) << run.errors;
  for (const nlohmann::json& line : run.trace)
    EXPECT_FALSE(line["kind"] == "log" && line["level"] == "error") << line.dump();
  std::cout << "[ hexblast ] " << GetParam() << ": " << won.taps << " taps, " << won.frames
            << " frames, score " << won.score << ", " << won.stars << " stars\n";
}

INSTANTIATE_TEST_SUITE_P(Levels, HexBlastSimWin,
                         ::testing::ValuesIn(BuildScenesNamed(PIECES_CONTENT_DIR, "hexblast")),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pieces::test
