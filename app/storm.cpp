#include "app/storm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/bot.h"
#include "app/checks/check.h"
#include "app/targets.h"
#include "engine/core/world.h"
#include "engine/time/random.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {

using Line = nlohmann::ordered_json;

// As the trace gives positions: to 1e-4.
double Round(float v) {
  return std::round(static_cast<double>(v) * 1e4) / 1e4;
}

std::optional<int> BuildIndex(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return value;
}

class Storm {
 public:
  Storm(BotHost& host, const StormOptions& options)
      : host_(host), world_(host.BotWorld()), options_(options) {}

  bool Run(std::string& why) {
    const int count = world_.SceneCount();
    const std::optional<int> only = BuildIndex(options_.level);
    int matched = 0;
    for (int index = 0; index < count; ++index) {
      if (only && *only != index) continue;
      level_ = index;
      opens_ = 0;
      if (!Open(why)) return false;
      const GameCheck* game = GameCheckFor(world_.scene());
      const std::string scene = world_.scene().name();
      if (!options_.level.empty() && !only && options_.level != scene &&
          !(game && options_.level == game->game))
        continue;
      ++matched;
      Play(game, scene);
      if (!openFailure_.empty()) {
        why = openFailure_;
        return false;
      }
    }
    if (matched == 0) {
      why = options_.level.empty() ? std::string("storm: the build list has no scenes")
                                   : "storm: no level of the build is \"" + options_.level + "\"";
      return false;
    }
    if (!broken_.empty()) {
      why = "storm: an invariant broke on " + std::to_string(broken_.size()) + " of " +
            std::to_string(matched) + " levels:";
      for (const std::string& b : broken_) why += " " + b;
      return false;
    }
    return true;
  }

 private:
  // Each level is played alike in every run of the seed, whatever levels come before it:
  // its own random numbers, the game's seeded on every opening, an empty store.
  std::uint64_t LevelSeed() const {
    return options_.seed * 1000003u + static_cast<std::uint64_t>(level_ + 1);
  }

  bool Open(std::string& why) {
    host_.BotClearPrefs();
    host_.BotSeed(LevelSeed() * 7919u + static_cast<std::uint64_t>(opens_++));
    if (!host_.BotLoad(level_, why)) return false;
    loads_ = host_.SceneLoads();
    return true;
  }

  void Play(const GameCheck* game, const std::string& scene) {
    rng_.Seed(LevelSeed());
    left_ = options_.frames;
    levelFrame_ = 0;
    reloads_ = 0;
    levelBroken_ = false;
    game_ = game;
    scene_ = scene;
    StartVisit();
    if (game)
      while (left_ > 0 && !levelBroken_) Act();
    if (host_.BotWorld().input().PointerHeld()) {
      host_.BotUp(host_.BotWorld().input().PointerPosition());
    }
    Line line = host_.BeginLine("storm");
    line["event"] = "level";
    line["scene"] = scene;
    line["index"] = level_;
    line["game"] = game ? game->game : std::string();
    line["seed"] = options_.seed;
    line["frames"] = levelFrame_;
    line["reloads"] = reloads_;
    line["result"] = !game ? "unchecked" : levelBroken_ ? "broken" : "clean";
    host_.EmitLine(std::move(line));
  }

  // A new visit of the level (opened, or loaded again by the game): a fresh check, and a
  // first frame without input, after which the check first looks.
  void StartVisit() {
    check_ = game_ ? game_->start() : nullptr;
    settle_ = true;
  }

  // After every frame: a scene the game loaded starts a new visit (another level than the
  // one under the storm is left at once for it); otherwise the check looks.
  void AfterFrame() {
    --left_;
    ++levelFrame_;
    if (host_.SceneLoads() != loads_) {
      loads_ = host_.SceneLoads();
      ++reloads_;
      if (world_.ActiveSceneIndex() != level_) {
        if (!Open(openFailure_)) {
          levelBroken_ = true;
          return;
        }
      }
      StartVisit();
      return;
    }
    if (!check_ || levelBroken_) return;
    motion_.Capture(world_.tweens());
    if (std::optional<Violation> v = check_->Check(world_, motion_)) Report(*v);
  }

  void Report(const Violation& v) {
    levelBroken_ = true;
    broken_.push_back(scene_ + " (" + v.invariant + ")");
    Line line = host_.BeginLine("storm");
    line["event"] = "broken";
    line["scene"] = scene_;
    line["index"] = level_;
    line["game"] = game_ ? game_->game : std::string();
    line["seed"] = options_.seed;
    line["levelFrame"] = levelFrame_;
    line["invariant"] = v.invariant;
    line["object"] = v.object;
    line["position"] = {Round(v.position.x), Round(v.position.y), Round(v.position.z)};
    line["detail"] = v.detail;
    host_.EmitLine(std::move(line));
  }

  // Whether a compound action goes on: frames left, nothing broken, no new visit begun.
  bool Going() const { return left_ > 0 && !levelBroken_ && !settle_; }

  void Frame() {
    host_.BotFrames(1);
    AfterFrame();
  }
  void Idle(int n) {
    for (int i = 0; i < n && Going(); ++i) Frame();
  }
  void Tap(glm::vec2 p) {
    host_.BotTap(p);
    AfterFrame();
  }

  void Act() {
    if (settle_) {
      settle_ = false;
      Frame();
      return;
    }
    // A win or lose panel: now and then the player goes on, which opens the level again.
    if (Button* flow = FlowButton(); flow && rng_.Value() < 0.05) return Tap(ButtonCentre(*flow));
    const double roll = rng_.Value();
    if (roll < 0.22) return Tap(PickPoint());
    if (roll < 0.36) {  // a double tap
      const glm::vec2 p = PickPoint();
      Tap(p);
      Idle(rng_.Range(0, 4));
      if (Going()) Tap(p);
      return;
    }
    if (roll < 0.46) {  // quick taps on two neighbours
      const std::vector<ScreenTarget> all = Targets();
      if (all.empty()) return Tap(RandomPoint());
      const std::size_t a = static_cast<std::size_t>(rng_.Range(0, static_cast<int>(all.size())));
      Tap(all[a].point);
      Idle(rng_.Range(0, 4));
      if (Going()) Tap(all[Near(all, a)].point);
      return;
    }
    if (roll < 0.62) return Drag();
    if (roll < 0.67) {  // a press held a while, released elsewhere
      host_.BotDown(PickPoint());
      AfterFrame();
      Idle(rng_.Range(1, 12));
      // A broken invariant ends the level's storm at once: the end of Play lets go of the
      // pointer without playing another frame.
      if (levelBroken_) return;
      host_.BotUp(RandomPoint());
      AfterFrame();
      return;
    }
    if (roll < 0.73) {  // the UI: the game's buttons, the level flow's now and then
      std::vector<Button*> buttons;
      for (Button* b : VisibleButtons(world_))
        if (!IsFlowButton(*b) || rng_.Value() < 0.2) buttons.push_back(b);
      if (!buttons.empty())
        return Tap(ButtonCentre(
            *buttons[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(buttons.size())))]));
      return Tap(RandomPoint());
    }
    if (roll < 0.79) return Tap(RandomPoint());  // on nothing, or on whatever is there
    if (roll < 0.90) return Idle(rng_.Range(1, 9));
    Idle(rng_.Range(20, 90));  // long enough for moves to land and stacks to clear
  }

  // Press on a target, move through some of its nearest neighbours on screen (now and then
  // back onto the one before), at most a frame at each, and release.
  void Drag() {
    const std::vector<ScreenTarget> all = Targets();
    if (all.empty()) return Tap(RandomPoint());
    std::size_t current = static_cast<std::size_t>(rng_.Range(0, static_cast<int>(all.size())));
    std::vector<std::size_t> path{current};
    host_.BotDown(all[current].point);
    AfterFrame();
    const int stops = rng_.Range(1, 9);
    for (int s = 0; s < stops && Going(); ++s) {
      if (path.size() >= 2 && rng_.Value() < 0.15) {
        path.pop_back();
        current = path.back();
      } else {
        current = Near(all, current);
        path.push_back(current);
      }
      host_.BotMove(all[current].point);
      AfterFrame();
      if (rng_.Value() < 0.3) Idle(1);
    }
    if (levelBroken_) return;  // let go of at the end of Play, without another frame
    host_.BotUp(all[current].point);
    AfterFrame();
  }

  std::vector<ScreenTarget> Targets() {
    std::vector<ScreenTarget> t = ScreenTargets(world_, rng_.Value() < 0.7);
    if (t.empty()) t = ScreenTargets(world_, false);
    return t;
  }
  glm::vec2 PickPoint() {
    const std::vector<ScreenTarget> t = Targets();
    if (t.empty()) return RandomPoint();
    return t[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(t.size())))].point;
  }
  // One of the three targets nearest to all[from] on screen.
  std::size_t Near(const std::vector<ScreenTarget>& all, std::size_t from) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (i != from) order.push_back(i);
    if (order.empty()) return from;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const float da = glm::length(all[a].point - all[from].point);
      const float db = glm::length(all[b].point - all[from].point);
      return da < db || (da == db && a < b);
    });
    const int pick = rng_.Range(0, static_cast<int>(std::min<std::size_t>(3, order.size())));
    return order[static_cast<std::size_t>(pick)];
  }
  glm::vec2 RandomPoint() {
    return {static_cast<float>(rng_.Value()) * world_.screenSize.x,
            static_cast<float>(rng_.Value()) * world_.screenSize.y};
  }
  Button* FlowButton() {
    for (Button* b : VisibleButtons(world_))
      if (IsFlowButton(*b)) return b;
    return nullptr;
  }

  BotHost& host_;
  World& world_;
  const StormOptions& options_;
  Random rng_{1};
  int level_ = 0;
  int opens_ = 0;
  std::string scene_;
  const GameCheck* game_ = nullptr;
  std::unique_ptr<LevelCheck> check_;
  Motion motion_;
  std::uint64_t loads_ = 0;
  std::int64_t left_ = 0;
  std::int64_t levelFrame_ = 0;
  int reloads_ = 0;
  bool settle_ = false;
  bool levelBroken_ = false;
  std::vector<std::string> broken_;
  std::string openFailure_;  // why the level could not be opened again
};

}  // namespace

bool RunStorm(BotHost& host, const StormOptions& options, std::string& why) {
  Storm storm(host, options);
  return storm.Run(why);
}

}  // namespace pieces
