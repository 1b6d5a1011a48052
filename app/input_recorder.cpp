/*
 * Turns a live run into script text on a stream. The constructor writes the starting state; each
 * Frame call then compares the world with what the recorder last saw and writes only changes and
 * input. Frames without input are merely counted, and Flush writes that count before the next line
 * of another kind, so the script keeps the order of the run.
 */
#include "app/input_recorder.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/prefs/prefs.h"

namespace pieces {

namespace {

std::string Number(double v) {
  char buf[40];
  // Seventeen significant digits let a double read back exactly, so the replay gets the same
  // durations and positions.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}

}  // namespace

InputRecorder::InputRecorder(std::ostream& out, World& world) : out_(out) {
  out_ << "# Recorded by pieces play\n";
  out_ << "seed " << world.random().seed() << "\n";
  out_ << "screen " << Number(world.screenSize.x) << " " << Number(world.screenSize.y) << "\n";
  out_ << "prefs clear\n";
  for (const auto& [key, value] : world.prefs().values())
    out_ << "prefs set " << Quote(key) << " " << value << "\n";
  out_ << "start\n";
}

// Writes the idle frames that end the run, since no later input flushes them; the stream must
// outlive the recorder.
InputRecorder::~InputRecorder() {
  Flush();
}

void InputRecorder::Frame(World& world) {
  const Input& input = world.input();
  if (world.deltaTime() != dt_) {
    // The idle frames counted so far ran at the old duration, so their count must precede the new
    // dt line.
    Flush();
    dt_ = world.deltaTime();
    out_ << "dt " << Number(dt_) << "\n";
  }
  if (world.screenSize != screen_) {
    Flush();
    screen_ = world.screenSize;
    out_ << "screen " << Number(screen_.x) << " " << Number(screen_.y) << "\n";
  }
  std::vector<std::string> commands;
  const glm::vec2 p = input.PointerPosition();
  const std::string at = Number(p.x) + " " + Number(p.y);
  if (input.PointerWentDown()) commands.push_back("pointer down " + at);
  if (input.PointerWentUp()) commands.push_back("pointer up " + at);
  if (!input.PointerWentDown() && !input.PointerWentUp() && p != lastPointer_)
    commands.push_back("pointer move " + at);
  lastPointer_ = p;
  for (int k = 0; k < static_cast<int>(Key::Count); ++k)
    if (input.KeyWentDown(static_cast<Key>(k)))
      commands.push_back("key " + std::string(KeyName(static_cast<Key>(k))));
  if (commands.empty()) {
    ++idle_;
    return;
  }
  // Each input command of a script runs one frame; several in one real frame replay as
  // one command each, so keep one (a press and release in one frame become a tap).
  Flush();
  if (input.PointerWentDown() && input.PointerWentUp())
    out_ << "pointer tap " << at << "\n";
  else
    out_ << commands.front() << "\n";
}

void InputRecorder::Flush() {
  if (idle_ > 0) out_ << "frames " << idle_ << "\n";
  idle_ = 0;
}

}  // namespace pieces
