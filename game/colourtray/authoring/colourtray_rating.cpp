// The figures of a colour tray level for `pieces lint --rate`, on the game's rules with its
// end: every tapped object goes into the next free slot of the tray; three of a colour in
// the tray are lined up and leave it, and the rest close up; the level is won when every
// object has left, lost when the tray is full with no three of a colour in it. A search
// proves the level can be won; random plays (each tap an object drawn uniformly among those
// not yet tapped) measure how often it is lost.
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"
#include "engine/render/render.h"
#include "engine/time/random.h"
#include "game/authoring_module.h"
#include "game/colourtray/select_objects.h"

namespace pieces::colourtray {

namespace {

constexpr int kTraySlots = 7;
constexpr int kRandomPlays = 400;

struct State {
  std::vector<int> left;  // objects of each colour not yet tapped
  std::vector<int> tray;  // colours in the tray, in slot order
};

enum class Outcome { Playing, Won, Lost };

Outcome Tap(State& s, int colour) {
  --s.left[std::size_t(colour)];
  s.tray.push_back(colour);
  if (std::count(s.tray.begin(), s.tray.end(), colour) >= 3) {
    int removed = 0;
    std::erase_if(s.tray, [&](int c) { return c == colour && removed++ < 3; });
  }
  if (static_cast<int>(s.tray.size()) >= kTraySlots) return Outcome::Lost;
  if (s.tray.empty() && std::all_of(s.left.begin(), s.left.end(), [](int v) { return v == 0; }))
    return Outcome::Won;
  return Outcome::Playing;
}

std::string KeyOf(const State& s) {
  std::string key;
  for (int v : s.left) key += char(v);
  std::vector<int> tray = s.tray;
  std::sort(tray.begin(), tray.end());  // the order in the tray changes no later play
  for (int c : tray) key += char(c + 100);
  return key;
}

bool Solve(const State& s, std::unordered_map<std::string, bool>& seen) {
  const auto [it, added] = seen.try_emplace(KeyOf(s), false);
  if (!added) return it->second;
  for (std::size_t c = 0; c < s.left.size(); ++c) {
    if (s.left[c] == 0) continue;
    State n = s;
    const Outcome o = Tap(n, int(c));
    if (o == Outcome::Won || (o == Outcome::Playing && Solve(n, seen))) {
      seen[KeyOf(s)] = true;
      return true;
    }
  }
  return false;
}

}  // namespace

bool RateColourTrayLevel(const Scene& scene, LevelRating& out) {
  std::vector<SelectObjects*> games;
  scene.FindObjectsOfType(games);
  if (games.empty()) return false;
  out.game = "colourtray";
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  std::vector<Color> colours;
  State start;
  int objects = 0;
  for (const GameObject* object : all) {
    if (object->tag != "Selectable" || !object->activeInHierarchy()) continue;
    const MeshRenderer* renderer = object->GetComponent<MeshRenderer>();
    if (!renderer || !renderer->sharedMaterial) continue;
    const Color c = renderer->sharedMaterial->color;
    // Colours group by exact equality of all four channels.
    const auto k =
        static_cast<std::size_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
    if (k == colours.size()) {
      colours.push_back(c);
      start.left.push_back(0);
    }
    ++start.left[k];
    ++objects;
  }
  std::unordered_map<std::string, bool> seen;
  const bool solvable = objects > 0 && Solve(start, seen);
  Random random(1);
  int lost = 0;
  for (int p = 0; p < kRandomPlays; ++p) {
    State s = start;
    Outcome o = Outcome::Playing;
    while (o == Outcome::Playing) {
      const int total = std::accumulate(s.left.begin(), s.left.end(), 0);
      if (total == 0) {
        o = Outcome::Lost;  // pieces left in the tray and nothing to tap
        break;
      }
      int pick = random.Range(0, total);
      std::size_t c = 0;
      while (pick >= s.left[c]) pick -= s.left[c++];
      o = Tap(s, int(c));
    }
    if (o == Outcome::Lost) ++lost;
  }
  out.figures["objects"] = objects;
  out.figures["colours"] = colours.size();
  out.figures["solvable"] = solvable;
  out.figures["randomPlays"] = kRandomPlays;
  out.figures["randomLoss"] = static_cast<double>(lost) / kRandomPlays;
  return true;
}

}  // namespace pieces::colourtray
