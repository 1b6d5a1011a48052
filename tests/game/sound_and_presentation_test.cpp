// Sound effects through the one shared source, the pointer hand and camera-facing objects.
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "game/shell/presentation.h"
#include "tests/game/game_test_support.h"

namespace pieces::test {
namespace {

using Sound = SoundManager::Sound;
using SoundTest = GameWorldTest;

int CountNamed(const Scene& scene, const std::string& name) {
  std::vector<GameObject*> all;
  scene.AllObjects(all);
  int n = 0;
  for (const GameObject* o : all) n += o->name == name;
  return n;
}

TEST_F(SoundTest, OneSharedSourcePerScene) {
  AddLevelScenes(2);
  ASSERT_TRUE(world.LoadSceneNow(0));
  Frames(1);
  // Two sounds in one frame both play, on the same source.
  SoundManager::PlaySound(Sound::ItemPick);
  SoundManager::PlaySound(Sound::TicketPurchase);
  Frames(1);
  SoundManager::PlaySound(Sound::FoodPurchase);
  ASSERT_EQ(audio().played.size(), 3u);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"ItemPick", "TicketPurchase", "FoodPurchase"}));
  EXPECT_EQ(audio().played[0].frame, audio().played[1].frame);
  EXPECT_EQ(audio().played[0].clip, "ItemPick.wav");
  for (const PlayedSound& s : audio().played) EXPECT_EQ(s.object, "One Shot Sound");
  EXPECT_EQ(CountNamed(world.scene(), "One Shot Sound"), 1);

  // A new scene gets its own source with the first sound played in it.
  ASSERT_TRUE(world.LoadSceneNow(1));
  EXPECT_FALSE(SoundManager::oneShotGameObject);
  SoundManager::PlaySound(Sound::ItemPlace);
  EXPECT_EQ(CountNamed(world.scene(), "One Shot Sound"), 1);
  ASSERT_TRUE(SoundManager::oneShotGameObject);
  EXPECT_EQ(&SoundManager::oneShotGameObject->scene(), &world.scene());
  EXPECT_EQ(audio().played.back().clip, "ItemPlace.wav");
}

// With no sound table nothing plays and no source is made; a sound plays in the world of
// the scene's table, even when another world was made after it.
TEST_F(SoundTest, PlaysInTheWorldOfTheSoundTable) {
  ASSERT_FALSE(AudioManager::Instance);
  SoundManager::PlaySound(Sound::ItemPick);
  EXPECT_EQ(CountNamed(world.scene(), "One Shot Sound"), 0);
  EXPECT_TRUE(audio().played.empty());

  AddLevelScenes(1);
  ASSERT_TRUE(world.LoadSceneNow(0));
  {
    World later;
    SoundManager::PlaySound(Sound::ItemPick);
    EXPECT_EQ(CountNamed(later.scene(), "One Shot Sound"), 0);
    EXPECT_TRUE(static_cast<RecordingAudio&>(later.audio()).played.empty());
  }
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"ItemPick"}));
  EXPECT_EQ(CountNamed(world.scene(), "One Shot Sound"), 1);
}

TEST_F(SoundTest, ClipLookup) {
  AudioClip first("first.wav", ""), second("second.wav", "");
  struct Case {
    const char* name;
    std::vector<AudioManager::AudioSetting> rows;
    Sound sound;
    const AudioClip* expected;
  };
  const Case cases[] = {
      {"first of two rows",
       {{Sound::ItemPick, &first}, {Sound::ItemPick, &second}},
       Sound::ItemPick,
       &first},
      {"no row", {{Sound::ItemPick, &first}}, Sound::CarStart, nullptr},
      {"empty clip",
       {{Sound::CarStart, nullptr}, {Sound::CarStart, &second}},
       Sound::CarStart,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    TestScenes source;
    source.builders.push_back([&](Scene& s) {
      s.CreateGameObject("Audio")->AddComponent<AudioManager>()->soundAudioClipArray = c.rows;
    });
    w.SetSceneSource(&source);
    ASSERT_TRUE(w.LoadSceneNow(0));
    EXPECT_EQ(SoundManager::GetAudioClip(c.sound), c.expected);
    SoundManager::PlaySound(c.sound);
    EXPECT_EQ(static_cast<RecordingAudio&>(w.audio()).played.size(), c.expected ? 1u : 0u);
  }
}

using PresentationTest = GameWorldTest;

// A canvas with a hand picture and its HandCanvas, offset (40, -60).
void BuildHandScene(Scene& s, bool includeHand) {
  GameObject* canvas = s.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* hand = s.CreateGameObject("Hand", &canvas->transform());
  hand->AddComponent<RectTransform>();
  auto* overlay = canvas->AddComponent<HandCanvas>();
  overlay->includeHand = includeHand;
  overlay->hand = hand;
  overlay->offset = {40.0f, -60.0f};
}

TEST_F(PresentationTest, HandFollowsThePointerAndTiltsWhileHeld) {
  world.prefs().SetInt("ShowTouches", 1);
  AddScene([](Scene& s) { BuildHandScene(s, false); });
  ASSERT_TRUE(world.LoadSceneNow(0));
  GameObject* hand = Find("Canvas/Hand");
  Transform& t = hand->transform();
  world.input().QueuePointerMove({100.0f, 200.0f});
  Frames(1);
  // Hidden, but still moved.
  EXPECT_FALSE(hand->activeSelf());
  const glm::vec2 at = hand->GetComponent<RectTransform>()->ScreenPivot();
  EXPECT_FLOAT_EQ(at.x, 140.0f);
  EXPECT_FLOAT_EQ(at.y, 140.0f);

  auto* overlay = Get<HandCanvas>("Canvas");
  overlay->includeHand = true;
  overlay->OnValidate();
  EXPECT_TRUE(hand->activeSelf());

  world.input().QueuePointerDown({100.0f, 200.0f});
  Run(0.3);
  EXPECT_NEAR(t.LocalEulerAngles().z, 20.0f, 0.5f);
  EXPECT_NEAR(t.LocalScale().x, 0.8f, 0.01f);
  world.input().QueuePointerUp({100.0f, 200.0f});
  Run(0.5);
  const float z = t.LocalEulerAngles().z;
  EXPECT_NEAR(z > 180.0f ? z - 360.0f : z, 0.0f, 0.5f);
  EXPECT_NEAR(t.LocalScale().x, 1.0f, 0.01f);
}

// The hand shows touches only when the scene includes it and the show-touches setting is
// on; it is off by default. A change of the setting shows or hides it at once.
TEST_F(PresentationTest, HandShowsOnlyWithTheShowTouchesSetting) {
  struct Case {
    bool includeHand;
    std::optional<int> setting;  // the stored "ShowTouches", or none
    bool shown;
  };
  for (const Case& c : {Case{true, std::nullopt, false}, Case{true, 0, false}, Case{true, 1, true},
                        Case{false, 1, false}, Case{false, std::nullopt, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "includeHand " << c.includeHand << " setting " << c.setting.value_or(-1));
    World w;
    TestScenes source;
    source.builders.push_back([&](Scene& s) { BuildHandScene(s, c.includeHand); });
    w.SetSceneSource(&source);
    if (c.setting) w.prefs().SetInt("ShowTouches", *c.setting);
    ASSERT_TRUE(w.LoadSceneNow(0));
    w.input().QueuePointerMove({100.0f, 200.0f});
    w.Step(kDt);
    GameObject* hand = w.scene().FindPath("Canvas/Hand");
    EXPECT_EQ(hand->activeSelf(), c.shown);
    // Shown or not, it sits at the pointer plus its offset.
    const glm::vec2 at = hand->GetComponent<RectTransform>()->ScreenPivot();
    EXPECT_FLOAT_EQ(at.x, 140.0f);
    EXPECT_FLOAT_EQ(at.y, 140.0f);

    // Turning the setting over takes effect with the next frame.
    w.prefs().SetInt("ShowTouches", c.setting.value_or(0) != 0 ? 0 : 1);
    w.Step(kDt);
    EXPECT_EQ(hand->activeSelf(), c.includeHand && !c.shown);
  }
}

TEST_F(PresentationTest, LookAtCameraKeepsTheCameraOrientation) {
  AddScene([](Scene& s) {
    GameObject* camera = s.CreateGameObject("Main Camera");
    camera->tag = "MainCamera";
    camera->AddComponent<Camera>();
    camera->transform().SetLocalEulerAngles({30.0f, 45.0f, 0.0f});
    GameObject* sign = s.CreateGameObject("Sign");
    sign->transform().SetLocalPosition({5.0f, -3.0f, 2.0f});
    sign->AddComponent<LookAtCamera>();
  });
  ASSERT_TRUE(world.LoadSceneNow(0));
  Transform& camera = Find("Main Camera")->transform();
  Transform& sign = Find("Sign")->transform();
  for (const glm::vec3 euler : {glm::vec3(30, 45, 0), glm::vec3(-10, 200, 15)}) {
    camera.SetLocalEulerAngles(euler);
    Frames(1);
    EXPECT_LT(glm::length(sign.Forward() - camera.Forward()), 1e-4f);
    EXPECT_LT(glm::length(sign.Up() - camera.Up()), 1e-4f);
    EXPECT_LT(glm::length(sign.Position() - glm::vec3(5, -3, 2)), 1e-5f);
  }
}

}  // namespace
}  // namespace pieces::test
