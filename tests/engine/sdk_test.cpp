// The built-in publisher SDK (docs/architecture.md section 2, "Publisher SDK").
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/sdk/sdk.h"
#include "test_support.h"

namespace pieces::test {
namespace {

// Drives the built-in SDK through a stepped World, then on its own, and checks what it reports and
// records. In the first test the frame number is the clock: initialising in one frame makes the
// SDK ready in the next, and listeners note the frame they run in. The second calls the level
// events directly and reads back the call list, the action count and the captured log.
TEST(LocalSdk, ReadyOnTheFrameAfterInitialiseAndListenersCalledOnce) {
  World world;
  auto sdkOwned = std::make_unique<LocalSdk>();
  // The world takes ownership below, so this raw pointer is usable only while world lives.
  LocalSdk* sdk = sdkOwned.get();
  world.SetSdk(std::move(sdkOwned));
  int early = 0, late = 0;
  std::uint64_t earlyFrame = 0, lateFrame = 0;
  sdk->AddReadyListener([&] {
    ++early;
    earlyFrame = world.frameCount();
  });
  world.Step(kFrame120);
  world.Step(kFrame120);
  EXPECT_FALSE(sdk->ready()) << "not initialised yet";
  EXPECT_EQ(early, 0);

  // Initialised during frame 3: ready in frame 4.
  auto* h = world.scene().CreateGameObject("boot")->AddComponent<Hook>();
  h->onUpdate = [&](Hook& self) {
    if (self.world().frameCount() == 3) {
      sdk->Initialise();
      sdk->Initialise();  // recorded, changes nothing
    }
  };
  world.Step(kFrame120);
  EXPECT_FALSE(sdk->ready());
  bool readySeenInUpdate = false;
  // Replaces the initialising hook before frame 4, so the flag is sampled inside that frame's
  // Update, not just after Step returns.
  h->onUpdate = [&](Hook&) { readySeenInUpdate = sdk->ready(); };
  world.Step(kFrame120);
  EXPECT_TRUE(sdk->ready());
  EXPECT_TRUE(readySeenInUpdate) << "ready from the start of the frame after initialise";
  EXPECT_EQ(early, 1);
  EXPECT_EQ(earlyFrame, 4u);

  sdk->AddReadyListener([&] {
    ++late;
    lateFrame = world.frameCount();
  });
  EXPECT_EQ(late, 0);
  // Runs frames 5 to 9: the late listener fires in 5, and the other four would expose a repeated
  // call.
  for (int i = 0; i < 5; ++i) world.Step(kFrame120);
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 1);
  EXPECT_EQ(lateFrame, 5u);

  int initCalls = 0;
  for (const SdkCall& c : sdk->calls())
    if (c.call == "initialise") ++initCalls;
  EXPECT_EQ(initCalls, 2);
}

TEST(LocalSdk, LevelEventsAreRecordedAndRunTheirAction) {
  LocalSdk sdk;
  CaptureSink capture;
  ScopedLogSink scoped(capture);
  int actions = 0;
  sdk.LevelStarted(LevelType::Regular, 3, [&] { ++actions; }, "");
  // A null action is accepted, so three events leave the counter at 2.
  sdk.LevelCompleted(LevelType::Regular, 3, nullptr, "fast");
  sdk.LevelFailed(LevelType::Regular, 4, [&] { ++actions; }, "");
  ASSERT_EQ(sdk.calls().size(), 3u);
  EXPECT_EQ(sdk.calls()[0].call, "levelStarted");
  EXPECT_EQ(sdk.calls()[1].call, "levelCompleted");
  EXPECT_EQ(sdk.calls()[1].customText, "fast");
  EXPECT_EQ(sdk.calls()[2].level, 4);
  EXPECT_EQ(actions, 2);
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "SDK levelCompleted level 3"));
}

}  // namespace
}  // namespace pieces::test
