// Records what a player did in a live run as a sim script that replays it: the seed, the
// screen, the store as it was, then for every frame its duration (written when it
// changes) and its input, with "frames N" between frames without input.
#pragma once

#include <ostream>

#include <glm/vec2.hpp>

namespace pieces {

class World;

class InputRecorder {
 public:
  // Writes the script's head from the world as it is before its first frame.
  InputRecorder(std::ostream& out, World& world);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Called after each frame with the input that frame saw.
  void Frame(World& world);

 private:
  void Flush();
  std::ostream& out_;
  double dt_ = -1.0;
  glm::vec2 screen_{-1.0f};
  glm::vec2 lastPointer_{0.0f};
  long idle_ = 0;
};

}  // namespace pieces
