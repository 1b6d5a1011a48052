#include "game/shell/sound_manager.h"

#include "engine/core/world.h"
#include "engine/fx/fx.h"

namespace pieces {

Ref<GameObject> SoundManager::oneShotGameObject;
Ref<AudioSource> SoundManager::oneShotAudiosource;
Ref<AudioManager> AudioManager::Instance;

std::string_view SoundManager::Name(Sound sound) {
  const auto i = static_cast<std::size_t>(sound);
  const auto& names = EnumNames<Sound>::names;
  return i < names.size() ? names[i] : std::string_view("?");
}

void SoundManager::PlaySound(Sound sound) {
  // The scene's sound table is the way to the world it plays in; without a table there is
  // no clip to play either.
  AudioManager* table = AudioManager::Instance.Get();
  if (!table) return;
  // The moments of play that have a sound have a feel too: a piece picked or placed, a
  // stack or bolt cleared. The player's vibration setting gates it, not the sound setting.
  switch (sound) {
    case Sound::ItemPick:
    case Sound::ItemPlace:
    case Sound::TicketPurchase:
      PlayHaptic(table->world(), Haptic::Pick);
      break;
    case Sound::FoodPurchase:
      PlayHaptic(table->world(), Haptic::Clear);
      break;
    default:
      break;
  }
  // The shared source dies with its scene; the first sound of a new scene makes another.
  if (!oneShotGameObject || oneShotGameObject->IsDestroyed() || !oneShotAudiosource) {
    GameObject* object = table->world().scene().CreateGameObject("One Shot Sound");
    oneShotGameObject = object;
    oneShotAudiosource = object->AddComponent<AudioSource>();
    if (!oneShotAudiosource) return;  // the object did not survive its creation steps
  }
  oneShotAudiosource->PlayOneShot(GetAudioClip(sound), Name(sound));
}

AudioClip* SoundManager::GetAudioClip(Sound sound) {
  AudioManager* table = AudioManager::Instance.Get();
  if (!table) return nullptr;
  for (const AudioManager::AudioSetting& row : table->soundAudioClipArray)
    if (row.sound == sound) return row.audioClip;
  return nullptr;
}

void AudioManager::AudioSetting::Reflect(TypeBuilder<AudioSetting>& t) {
  t.Field("sound", &AudioSetting::sound).Field("audioClip", &AudioSetting::audioClip);
}

void AudioManager::Awake() {
  Instance = this;
}

void AudioManager::Reflect(TypeBuilder<AudioManager>& t) {
  t.Field("soundAudioClipArray", &AudioManager::soundAudioClipArray);
}

}  // namespace pieces
