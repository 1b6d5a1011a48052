// What input on screen can reach in a scene: the objects a tap can hit, at their screen
// points, and the buttons a click reaches. The soak bot and the storm of `pieces sim` both
// aim their input with these.
#pragma once

#include <vector>

#include <glm/vec2.hpp>

namespace pieces {

class Button;
class GameObject;
class World;

struct ScreenTarget {
  GameObject* object;
  glm::vec2 point;  // screen pixels, origin bottom left
};

// The active objects on screen through the main camera: those tagged "Selectable", or
// (selectableOnly false) every one with a collider.
std::vector<ScreenTarget> ScreenTargets(World& world, bool selectableOnly);

// Buttons a click reaches now: active, enabled, seen (alpha above 0) and on top at their
// own centre.
std::vector<Button*> VisibleButtons(World& world);

glm::vec2 ButtonCentre(const Button& button);

// Deactivates the menu over the level (the objects tagged "Menu"), which random input
// must not reach: it pauses the level and loads other games.
void PutAwayMenus(World& world);

// A button of the level flow: the win panel's NextLevel or the lose panel's PlayAgain.
bool IsFlowButton(const Button& button);

}  // namespace pieces
