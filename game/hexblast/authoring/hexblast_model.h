// The abstract level of a hex blast scene, and the rules played on it, for the figures of
// `pieces lint --rate`: cells at the spawn points drawn by weighted chance from the spawn
// table, the colour group of a cell (the cells of its top colour connected to it through
// neighbours, the reach the level checks hold to one spacing of the layout), the transfer
// of each group member's top run of the receiver's kind, the refill of emptied givers, and
// the blast of a stack of more than 10 pieces, which scores its size. Every tap is taken
// once the board has come to rest, as a player who waits between taps sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/time/random.h"

namespace pieces {

class Scene;

namespace hexblast {

inline constexpr int kFullStack = 10;  // more pieces than this blast

struct Model {
  std::vector<std::vector<int>> near;           // per spawn point: its neighbours
  std::vector<std::vector<int>> templateKinds;  // per table row: piece kinds, bottom first
  std::vector<double> cumulative;               // per table row: the draw's weights
  int goal = 0;                                 // maxCount
  int start = 0;                                // currentCount at level start
  int budget = 0;                               // moveCount
};

struct Board {
  std::vector<std::vector<int>> stacks;  // per spawn point: kinds, bottom first
  int score = 0;
  bool won = false;
};

bool BuildModel(const Scene& scene, Model& model, std::string& why);

// The spawner's random numbers in a world seeded with seed: the spawner seeds its own from
// the world's first number.
Random SpawnerRandom(std::uint64_t seed);

// The cells the spawner makes at the spawn points with these random numbers.
Board FirstBoard(const Model& model, Random& random);

// The group a tap on the cell pulls from (the connected cells of its top kind), in the
// order the game finds them.
std::vector<int> GroupOf(const Model& model, const Board& board, int cell);

// The tap on a cell; returns the pieces it moved (0 for a cell with an empty group).
int Tap(const Model& model, Board& board, int cell, Random& random);

// The height a tap would leave the cell's stack at, 0 when it moves nothing.
int HeightAfterTap(const Model& model, const Board& board, int cell);

struct Rating {
  int boards = 0;
  int cap = 0;
  std::vector<int> greedyMoves;  // per board: taps the greedy player needed (cap: not won)
  std::vector<int> randomMoves;  // per board: taps the random player needed
};

// The greedy player taps the cell its tap makes tallest, a blast first; the random player
// taps a cell drawn uniformly among those whose tap moves a piece.
Rating RateLevel(const Model& model, int boards);

}  // namespace hexblast
}  // namespace pieces
