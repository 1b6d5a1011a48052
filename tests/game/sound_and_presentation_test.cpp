// Sound effects through the one shared source, the pointer hand and camera-facing objects.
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

TEST_F(PresentationTest, HandFollowsThePointerAndTiltsWhileHeld) {
  AddScene([](Scene& s) {
    GameObject* canvas = s.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* hand = s.CreateGameObject("Hand", &canvas->transform());
    hand->AddComponent<RectTransform>();
    auto* overlay = canvas->AddComponent<HandCanvas>();
    overlay->hand = hand;
    overlay->offset = {40.0f, -60.0f};
  });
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
