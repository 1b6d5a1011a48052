// The abstract level of a hex stack connect scene, and the rules played on it, for the
// figures of `pieces lint --rate`: the board the GridGenerator lays out (one stack template
// drawn uniformly per place, in the order and with the draws the game makes), lines of
// same-coloured stacks each within reach of the one before, the pour onto the line's last
// stack, the collection of a stack of more than 10 pieces, and the refills. Every line is
// taken once the board has come to rest, as a player who waits between lines sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace pieces {

class Random;
class Scene;

namespace hexstack {

inline constexpr int kFullStack = 10;  // more pieces than this are collected

struct Model {
  std::vector<glm::vec2> places;       // in the order the generator fills them (x-major)
  std::vector<int> templateColour;     // per stack template: its colour, as an index
  std::vector<int> templatePieces;     // per stack template: its pieces
  std::vector<std::vector<int>> near;  // per place: the places within reach
  int goal = 0;                        // maxUnlockCount
  int start = 0;                       // currentUnlockCount at level start
  int budget = 0;                      // moveCount
};

struct Board {
  std::vector<int> colour;  // per place
  std::vector<int> pieces;  // per place
  int count = 0;            // pieces collected
  bool won = false;
};

// The model of the scene's level, or false with the reason.
bool BuildModel(const Scene& scene, Model& model, std::string& why);

// The board the generator lays out with these random numbers.
Board FirstBoard(const Model& model, Random& random);

// Pours a line (places, two or more) onto its last place, refills and collects; returns
// the pieces collected.
int PlayLine(const Model& model, Board& board, const std::vector<int>& line, Random& random);

// The line that pours the most pieces (the greedy player's); empty when no two stacks in
// reach share a colour.
std::vector<int> GreedyLine(const Model& model, const Board& board);

// A line drawn at random among the legal ones: a first stack with a neighbour of its
// colour, then neighbours of the colour not yet in the line, each drawn uniformly, the line
// ending after each step (from the second stack) with even odds.
std::vector<int> RandomLine(const Model& model, const Board& board, Random& random);

struct Rating {
  int boards = 0;
  std::vector<int> greedyMoves;  // per board: lines the greedy player needed (cap: not won)
  std::vector<int> randomMoves;  // per board: lines the random player needed
  int cap = 0;
};

// Plays `boards` boards (seeds 1, 2, ...) with each player, up to cap lines each.
Rating RateLevel(const Model& model, int boards);

}  // namespace hexstack
}  // namespace pieces
