// Sound effects: one static entry point that plays a sound by name, the clips coming from
// the newest scene's AudioManager table (AudioManager::Instance), which is also how the
// sound reaches its world. Every sound plays as an overlapping one-shot on one shared
// source, made on demand in that world's active scene.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/reflect_types.h"

namespace pieces {

class SoundManager {
 public:
  enum class Sound {
    TicketPurchase,
    PhotoDone,
    FoodPurchase,
    ItemPick,
    ItemPlace,
    CashCollected,
    CameraRoll,
    SomeOneCameraToShop,
    CarStart
  };

  SoundManager() = delete;

  // Plays the sound's clip once; nothing is heard when there is no table or it has no clip
  // for the sound.
  static void PlaySound(Sound sound);
  // The clip of the first table row for sound, or nullptr.
  static AudioClip* GetAudioClip(Sound sound);
  static std::string_view Name(Sound sound);

  // The object carrying the shared source; none once its scene is replaced.
  static Ref<GameObject> oneShotGameObject;
  static Ref<AudioSource> oneShotAudiosource;
};

template <>
struct EnumNames<SoundManager::Sound> {
  static constexpr std::array<std::string_view, 9> names = {
      "TicketPurchase", "PhotoDone",  "FoodPurchase",        "ItemPick", "ItemPlace",
      "CashCollected",  "CameraRoll", "SomeOneCameraToShop", "CarStart"};
};

// The sound table of a scene. The newest scene's manager is the one sounds are taken from.
class AudioManager final : public Component {
 public:
  // One row of the table.
  struct AudioSetting {
    SoundManager::Sound sound = SoundManager::Sound::TicketPurchase;
    AudioClip* audioClip = nullptr;
    static void Reflect(TypeBuilder<AudioSetting>& t);
  };

  static Ref<AudioManager> Instance;
  std::vector<AudioSetting> soundAudioClipArray;

  void Awake() override;
  static void Reflect(TypeBuilder<AudioManager>& t);
};

}  // namespace pieces
