#include "engine/sdk/sdk.h"

#include <cstdio>

#include "engine/log/log.h"

namespace pieces {

void LocalSdk::Record(SdkCall call) {
  std::string line = "SDK " + call.call;
  if (call.call.rfind("level", 0) == 0) line += " level " + std::to_string(call.level);
  Log::Info(line);
  if (!eventsFile_.empty()) {
    if (std::FILE* f = std::fopen(eventsFile_.c_str(), "a")) {
      std::fprintf(f, "{\"call\":\"%s\",\"levelType\":\"regular\",\"level\":%lld}\n",
                   call.call.c_str(), static_cast<long long>(call.level));
      std::fclose(f);
    }
  }
  // The history grew by one entry for every call for as long as the program ran; the
  // oldest half is dropped once it holds twice what is kept, so the cost stays amortised.
  if (calls_.size() >= 2 * kKeptCalls)
    calls_.erase(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(kKeptCalls));
  calls_.push_back(call);
  if (onCall) onCall(calls_.back());
}

void LocalSdk::Initialise() {
  Record({"initialise", LevelType::Regular, 0, {}});
  initialised_ = true;
}

void LocalSdk::AddReadyListener(std::function<void()> listener) {
  Record({"addReadyListener", LevelType::Regular, 0, {}});
  listeners_.push_back(std::move(listener));
}

void LocalSdk::Tick() {
  if (!initialised_) return;
  // Ready from the frame after the first initialise; a listener runs once, at the start of
  // the first frame after it was added at which the SDK is ready.
  ready_ = true;
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (auto& l : listeners)
    if (l) l();
}

void LocalSdk::LevelStarted(LevelType type, std::int64_t level, std::function<void()> action,
                            const std::string& text) {
  Record({"levelStarted", type, level, text});
  if (action) action();
}
void LocalSdk::LevelCompleted(LevelType type, std::int64_t level, std::function<void()> action,
                              const std::string& text) {
  Record({"levelCompleted", type, level, text});
  if (action) action();
}
void LocalSdk::LevelFailed(LevelType type, std::int64_t level, std::function<void()> action,
                           const std::string& text) {
  Record({"levelFailed", type, level, text});
  if (action) action();
}

}  // namespace pieces
