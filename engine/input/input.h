// Pointer and key state of one frame. Frontends queue events as they arrive; the frame
// loop folds them into the state that game code polls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace pieces {

enum class Key {
  Space,
  Enter,
  Escape,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Count
};

std::string_view KeyName(Key key);
std::optional<Key> KeyFromName(std::string_view name);

class Input {
 public:
  // Events, in screen pixels with the origin at the bottom left and y up.
  void QueuePointerDown(glm::vec2 position);
  void QueuePointerMove(glm::vec2 position);
  void QueuePointerUp(glm::vec2 position);
  void QueueKeyDown(Key key);

  // Makes the queued events the state of the frame that begins.
  void BeginFrame();

  bool PointerWentDown() const { return wentDown_; }
  // Down at the end of the frame, or went down in this frame.
  bool PointerHeld() const { return held_ || wentDown_; }
  bool PointerWentUp() const { return wentUp_; }
  glm::vec2 PointerPosition() const { return position_; }
  bool KeyWentDown(Key key) const { return keysDown_[static_cast<int>(key)]; }

 private:
  enum class EventKind { Down, Move, Up, Key };
  struct Event {
    EventKind kind;
    glm::vec2 position;
    Key key;
  };
  std::vector<Event> queue_;
  bool down_ = false;  // the button's state between frames
  bool held_ = false;
  bool wentDown_ = false;
  bool wentUp_ = false;
  glm::vec2 position_{0.0f};
  bool keysDown_[static_cast<int>(Key::Count)] = {};
};

}  // namespace pieces
