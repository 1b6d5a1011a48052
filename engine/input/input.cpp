/*
 * Turns the events queued since the last frame into state that stays fixed until the next one. The
 * Queue methods only append; BeginFrame replays the queue in arrival order, so the last pointer
 * position wins, and then empties it.
 */
#include "engine/input/input.h"

#include <array>

namespace pieces {

namespace {
// Indexed by the value of Key, so the order must match the enum's.
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kKeyNames = {
    "Space", "Enter", "Escape", "Backspace", "Tab", "Left", "Right", "Up", "Down", "A", "B", "C",
    "D",     "E",     "F",      "G",         "H",   "I",    "J",     "K",  "L",    "M", "N", "O",
    "P",     "Q",     "R",      "S",         "T",   "U",    "V",     "W",  "X",    "Y", "Z", "0",
    "1",     "2",     "3",      "4",         "5",   "6",    "7",     "8",  "9"};
}  // namespace

std::string_view KeyName(Key key) {
  const int i = static_cast<int>(key);
  return i >= 0 && i < static_cast<int>(Key::Count) ? kKeyNames[i] : "";
}

std::optional<Key> KeyFromName(std::string_view name) {
  for (int i = 0; i < static_cast<int>(Key::Count); ++i)
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

void Input::QueuePointerDown(glm::vec2 p) {
  // Key::Space only fills the field; BeginFrame reads the key of Key events alone.
  queue_.push_back({EventKind::Down, p, Key::Space});
}
void Input::QueuePointerMove(glm::vec2 p) {
  queue_.push_back({EventKind::Move, p, Key::Space});
}
void Input::QueuePointerUp(glm::vec2 p) {
  queue_.push_back({EventKind::Up, p, Key::Space});
}
void Input::QueueKeyDown(Key key) {
  queue_.push_back({EventKind::Key, position_, key});
}

void Input::BeginFrame() {
  wentDown_ = wentUp_ = false;
  for (bool& k : keysDown_) k = false;
  for (const Event& e : queue_) {
    switch (e.kind) {
      case EventKind::Down:
        // A second down with no up in between is not a new press.
        if (!down_) wentDown_ = true;
        down_ = true;
        position_ = e.position;
        break;
      case EventKind::Move:
        position_ = e.position;
        break;
      case EventKind::Up:
        if (down_) wentUp_ = true;
        down_ = false;
        position_ = e.position;
        break;
      case EventKind::Key:
        keysDown_[static_cast<int>(e.key)] = true;
        break;
    }
  }
  queue_.clear();
  // A tap that starts and ends within one frame leaves this false with both edges true;
  // PointerHeld still answers true through wentDown_.
  held_ = down_;
}

}  // namespace pieces
