// The publisher's analytics interface used by the level flow.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pieces {

enum class LevelType { Regular };

struct SdkCall {
  std::string call;  // initialise, addReadyListener, levelStarted, levelCompleted, levelFailed
  LevelType levelType = LevelType::Regular;
  std::int64_t level = 0;
  std::string customText;
};

class PublisherSdk {
 public:
  virtual ~PublisherSdk() = default;
  virtual void Initialise() = 0;
  virtual void AddReadyListener(std::function<void()> listener) = 0;
  // action is the completion action (none when empty).
  virtual void LevelStarted(LevelType type, std::int64_t level, std::function<void()> action,
                            const std::string& customText) = 0;
  virtual void LevelCompleted(LevelType type, std::int64_t level, std::function<void()> action,
                              const std::string& customText) = 0;
  virtual void LevelFailed(LevelType type, std::int64_t level, std::function<void()> action,
                           const std::string& customText) = 0;
  // Called by the frame loop at the start of every frame.
  virtual void Tick() {}
};

// The built-in implementation: records every call (an info line, an optional JSON-lines
// file) and becomes ready on the frame after it is first initialised; then it calls every
// listener added so far, once, and calls later listeners on the frame after they are added.
// Repeated initialise requests are recorded and change nothing.
class LocalSdk final : public PublisherSdk {
 public:
  explicit LocalSdk(std::string eventsFile = {}) : eventsFile_(std::move(eventsFile)) {}
  void Initialise() override;
  void AddReadyListener(std::function<void()> listener) override;
  void LevelStarted(LevelType type, std::int64_t level, std::function<void()> action,
                    const std::string& customText) override;
  void LevelCompleted(LevelType type, std::int64_t level, std::function<void()> action,
                      const std::string& customText) override;
  void LevelFailed(LevelType type, std::int64_t level, std::function<void()> action,
                   const std::string& customText) override;
  void Tick() override;
  bool ready() const { return ready_; }
  // The most recent calls, oldest first: at least the last kKeptCalls, never many more, so
  // a session that plays for hours does not keep every call it ever made.
  const std::vector<SdkCall>& calls() const { return calls_; }
  static constexpr std::size_t kKeptCalls = 1024;
  std::function<void(const SdkCall&)> onCall;

 private:
  void Record(SdkCall call);
  std::string eventsFile_;
  bool initialised_ = false;
  bool ready_ = false;
  std::vector<std::function<void()>> listeners_;
  std::vector<SdkCall> calls_;
};

}  // namespace pieces
