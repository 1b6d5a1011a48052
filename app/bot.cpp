#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "app/targets.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/time/random.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace pieces {

namespace {

using Line = nlohmann::ordered_json;

struct Counts {
  std::size_t objects = 0;
  std::size_t components = 0;
  std::size_t tweens = 0;
  std::size_t routines = 0;
  std::size_t handles = 0;
  std::size_t assets = 0;  // template objects kept (loaded on first use, then kept)

  void Max(const Counts& o) {
    objects = std::max(objects, o.objects);
    components = std::max(components, o.components);
    tweens = std::max(tweens, o.tweens);
    routines = std::max(routines, o.routines);
    handles = std::max(handles, o.handles);
    assets = std::max(assets, o.assets);
  }
  void Write(Line& line) const {
    line["objects"] = objects;
    line["components"] = components;
    line["tweens"] = tweens;
    line["routines"] = routines;
    line["handles"] = handles;
    line["assets"] = assets;
  }
};

Counts Measure(World& world) {
  Counts c;
  c.objects = world.scene().ObjectCount();
  c.components = world.LiveComponentCount();
  c.tweens = world.tweens().ActiveCount();
  c.routines = world.routines().Count();
  // The templates, kept from their first use on, hold handles of their own (an object and
  // each of its components); they are counted apart so that handles are the scene's.
  std::vector<GameObject*> templates;
  world.assets().AllObjects(templates);
  std::size_t templateHandles = 0;
  for (const GameObject* o : templates) templateHandles += 1 + o->Components().size();
  const std::size_t live = HandleTable::LiveCount();
  c.handles = live - std::min(live, templateHandles);
  c.assets = world.assets().ObjectCount();
  return c;
}

// Resident memory now, from /proc (0 where there is none).
long CurrentRssKb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

// The counts are sampled every few frames, not every one: counting handles and components
// walks their tables, which on a big board costs more than a frame of play.
constexpr int kSampleEvery = 8;

class Bot {
 public:
  Bot(BotHost& host, std::uint64_t seed, std::int64_t frames)
      : host_(host), world_(host.BotWorld()), seed_(seed), rng_(seed), left_(frames) {}

  bool Run(std::string& why) {
    const int count = world_.SceneCount();
    if (count <= 0) {
      why = "bot: the build list has no scenes";
      return false;
    }
    // Each scene gets about three visits of its own in a run, long enough to play a while.
    visitLength_ = std::clamp<std::int64_t>(left_ / (count * 3), 200, 2000);
    if (!Open(0, why)) return false;
    while (left_ > 0) {
      // The bot moves on by its own clock, so a level the game restarts again and again
      // (lost, played again) does not hold it.
      if (sinceOpen_ >= visitLength_) {
        if (!Open((cursor_ + 1) % count, why)) return false;
        continue;
      }
      Act();
    }
    Leave();
    return true;
  }

 private:
  bool Open(int index, std::string& why) {
    if (visiting_) Leave();
    cursor_ = index;
    sinceOpen_ = 0;
    // Every other round begins as a fresh install (the store emptied): a boot scene that
    // moves the player on to the saved scene plays its own level then, as on the first run.
    if (index == 0 && ++rounds_ % 2 == 1) host_.BotClearPrefs();
    // A scene the bot opens builds from the same random numbers each time (see Enter).
    host_.BotSeed(SceneSeed(index));
    if (!host_.BotLoad(index, why)) return false;
    Enter("bot", static_cast<float>(host_.LastLoadSeconds() * 1e6));
    return true;
  }

  // A visit begins with one frame without input, after which the counts are those of the
  // scene alone: its Start steps have run and what the previous scene left running (tweens
  // of objects now gone) has ended. They are the same on every entry of a scene.
  // A visit the bot opened counts the load that opened it among its loads.
  void Enter(const char* how, float openUs = -1.0f) {
    for (;;) {
      visiting_ = true;
      loads_ = host_.SceneLoads();
      visitFrames_ = 0;
      visitScene_ = world_.scene().name();
      visitIndex_ = world_.ActiveSceneIndex();
      stepUs_.clear();
      loadUs_.clear();
      if (openUs >= 0.0f) loadUs_.push_back(openUs);
      openUs = -1.0f;
      // Every visit of a scene starts the game's random numbers alike (the bot's own go
      // on), so what a level builds at random is the same on each entry and the counts
      // after its first frame can be compared exactly.
      host_.BotSeed(SceneSeed(visitIndex_));
      if (left_ <= 0) break;
      host_.BotFrames(1);
      --left_;
      ++visitFrames_;
      ++sinceOpen_;
      RecordTime();
      if (!SceneChanged()) break;
      Leave();  // the scene asked for another in its first frame
      how = "game";
    }
    peak_ = Measure(world_);
    // Buttons on screen from the start (a skip button) are not the win or lose panel's.
    standing_.clear();
    for (Button* b : VisibleButtons()) standing_.push_back(b);
    Line line = host_.BeginLine("stats");
    line["event"] = "enter";
    line["by"] = how;  // "bot": opened by the bot; "game": a load the game asked for
    line["scene"] = visitScene_;
    line["index"] = visitIndex_;
    peak_.Write(line);
    line["rssKb"] = CurrentRssKb();
    line["peakRssKb"] = PeakRssKb();
    host_.EmitLine(std::move(line));
  }

  // The visit's peak counts and the CPU time of each of its frames. The scene may already
  // be replaced (the game loaded another at the end of the last frame), so the line names
  // the scene of the visit, not the one now active.
  void Leave() {
    visiting_ = false;
    Line line = host_.BeginLine("stats");
    line["event"] = "leave";
    line["scene"] = visitScene_;
    line["index"] = visitIndex_;
    line["frames"] = visitFrames_;
    Line peak;
    peak_.Write(peak);
    line["peak"] = std::move(peak);
    line["rssKb"] = CurrentRssKb();
    line["peakRssKb"] = PeakRssKb();
    Line steps = Line::array();
    for (const float us : stepUs_) steps.push_back(std::round(us * 10.0f) / 10.0f);
    line["stepUs"] = std::move(steps);
    Line loads = Line::array();
    for (const float us : loadUs_) loads.push_back(std::round(us * 10.0f) / 10.0f);
    line["loadUs"] = std::move(loads);
    host_.EmitLine(std::move(line));
  }

  // A frame that ends in a scene load (the end of frame replaces the scene) is kept apart:
  // its time is mostly the load's.
  void RecordTime() {
    const auto us = static_cast<float>(host_.LastStepSeconds() * 1e6);
    (SceneChanged() ? loadUs_ : stepUs_).push_back(us);
  }

  std::uint64_t SceneSeed(int index) const {
    return seed_ * 1000003u + static_cast<std::uint64_t>(index + 1);
  }

  // After each frame: account for it, and start a new visit when the game changed scene.
  void AfterFrame() {
    --left_;
    ++visitFrames_;
    ++sinceOpen_;
    RecordTime();
    if (host_.SceneLoads() != loads_) {
      Leave();
      Enter("game");
      return;
    }
    if (visitFrames_ % kSampleEvery == 0) peak_.Max(Measure(world_));
  }
  bool SceneChanged() const { return host_.SceneLoads() != loads_; }

  void Tap(glm::vec2 p) {
    host_.BotTap(p);
    AfterFrame();
  }
  void Idle(int n) {
    for (int i = 0; i < n && left_ > 0; ++i) {
      host_.BotFrames(1);
      AfterFrame();
    }
  }

  void Act() {
    // The player mostly goes on at once when a panel comes up, and sometimes plays on.
    if (Button* button = GameFlowButton(); button && rng_.Value() < 0.7) {
      Tap(Centre(*button));
      return;
    }
    const double roll = rng_.Value();
    if (roll < 0.40) {
      if (const auto t = Pick(Targets(true))) return Tap(t->point);
    } else if (roll < 0.50) {
      if (const auto t = Pick(Targets(false))) return Tap(t->point);
    } else if (roll < 0.62) {
      return Tap(RandomPoint());
    } else if (roll < 0.80) {
      return Drag();
    } else if (roll < 0.85) {
      // Any other button (a tutorial's, a game's own); a standing skip to the next level
      // rarely, so a visit of the small games lasts.
      std::vector<Button*> buttons;
      for (Button* b : VisibleButtons())
        if (!IsFlow(*b) || rng_.Value() < 0.02) buttons.push_back(b);
      if (!buttons.empty())
        return Tap(Centre(
            *buttons[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(buttons.size())))]));
    }
    Idle(rng_.Range(1, 40));
  }

  // Press on an object (or a point), move through a few of its nearest neighbours on
  // screen, a frame or more at each, and release: the line drawing of the hex stack game,
  // and a press held a while for the others.
  void Drag() {
    std::vector<ScreenTarget> all = Targets(false);
    glm::vec2 at = RandomPoint();
    std::size_t current = all.size();
    if (!all.empty() && rng_.Value() < 0.9) {
      current = static_cast<std::size_t>(rng_.Range(0, static_cast<int>(all.size())));
      at = all[current].point;
    }
    host_.BotDown(at);
    AfterFrame();
    std::vector<bool> visited(all.size(), false);
    if (current < all.size()) visited[current] = true;
    const int stops = rng_.Range(0, 7);
    for (int s = 0; s < stops && left_ > 1 && !SceneChanged(); ++s) {
      // One of the three nearest unvisited targets.
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < all.size(); ++i)
        if (!visited[i]) order.push_back(i);
      if (order.empty()) break;
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return glm::length(all[a].point - at) < glm::length(all[b].point - at);
      });
      const std::size_t next = order[static_cast<std::size_t>(
          rng_.Range(0, static_cast<int>(std::min<std::size_t>(3, order.size()))))];
      visited[next] = true;
      at = all[next].point;
      host_.BotMove(at);
      AfterFrame();
      for (int hold = rng_.Range(0, 3); hold > 0 && left_ > 1 && !SceneChanged(); --hold) {
        host_.BotFrames(1);
        AfterFrame();
      }
    }
    host_.BotUp(at);
    AfterFrame();
  }

  std::vector<ScreenTarget> Targets(bool selectableOnly) {
    return ScreenTargets(world_, selectableOnly);
  }
  std::optional<ScreenTarget> Pick(const std::vector<ScreenTarget>& targets) {
    if (targets.empty()) return std::nullopt;
    return targets[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(targets.size())))];
  }
  glm::vec2 RandomPoint() {
    return {static_cast<float>(rng_.Value()) * world_.screenSize.x,
            static_cast<float>(rng_.Value()) * world_.screenSize.y};
  }

  std::vector<Button*> VisibleButtons() { return pieces::VisibleButtons(world_); }
  static bool IsFlow(const Button& b) { return IsFlowButton(b); }
  // The win panel's button to the next level, or the lose panel's to play again: one that
  // came up during the visit.
  Button* GameFlowButton() {
    for (Button* b : VisibleButtons()) {
      if (!IsFlow(*b)) continue;
      const bool standing = std::any_of(standing_.begin(), standing_.end(),
                                        [&](const Ref<Button>& s) { return s.Get() == b; });
      if (!standing) return b;
    }
    return nullptr;
  }
  static glm::vec2 Centre(const Button& b) { return ButtonCentre(b); }

  BotHost& host_;
  World& world_;
  std::uint64_t seed_;
  Random rng_;
  std::int64_t left_;
  std::int64_t visitLength_ = 0;
  int cursor_ = 0;
  int rounds_ = 0;
  std::int64_t sinceOpen_ = 0;  // frames since the bot last opened a scene itself
  bool visiting_ = false;
  std::uint64_t loads_ = 0;
  std::int64_t visitFrames_ = 0;
  std::string visitScene_;
  int visitIndex_ = 0;
  Counts peak_;
  std::vector<float> stepUs_;
  // The load that opened the visit when the bot opened it, and the visit's last frame when
  // it ended in a scene load.
  std::vector<float> loadUs_;
  std::vector<Ref<Button>> standing_;
};

}  // namespace

void AddStats(World& world, nlohmann::ordered_json& line) {
  line["scene"] = world.scene().name();
  line["index"] = world.ActiveSceneIndex();
  Measure(world).Write(line);
  line["rssKb"] = CurrentRssKb();
  line["peakRssKb"] = PeakRssKb();
}

bool RunBot(BotHost& host, std::uint64_t seed, std::int64_t frames, std::string& why) {
  Bot bot(host, seed, frames);
  return bot.Run(why);
}

}  // namespace pieces
