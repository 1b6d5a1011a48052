#include "engine/audio/audio.h"

#include "engine/core/world.h"
#include "engine/log/log.h"

namespace pieces {

void AudioSource::PlayOneShot(AudioClip* clip, std::string_view label) {
  if (!clip) return;             // an empty clip row: nothing is heard
  if (!world().soundOn) return;  // the player turned sound off
  world().audio().PlayOneShot(*this, *clip, label);
}

void RecordingAudio::PlayOneShot(const AudioSource& source, const AudioClip& clip,
                                 std::string_view label) {
  const World& w = source.gameObject().world();
  played.push_back(
      {w.time(), w.frameCount(), source.gameObject().Path(), clip.name, std::string(label)});
}

}  // namespace pieces
