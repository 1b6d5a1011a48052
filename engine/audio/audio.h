// Sound: clips, the audio source component, and the backend that mixes them. The headless
// backend records what was played so tests and traces can see it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace pieces {

class Component;
template <class C>
class TypeBuilder;

class AudioClip {
 public:
  AudioClip(std::string name, std::string path) : name(std::move(name)), path(std::move(path)) {}
  std::string name;  // the file name inside content/sounds/ it is referred to by
  std::string path;  // the file on disk: that one, or for "x.wav" its Ogg Vorbis "x.ogg"
};

class AudioSource final : public Component {
 public:
  bool HasFrameSteps() const override { return false; }
  // Mixes clip with whatever this source still plays. label names the sound for traces.
  void PlayOneShot(AudioClip* clip, std::string_view label = {});
  float volume = 1.0f;
  static void Reflect(TypeBuilder<AudioSource>& t);
};

struct PlayedSound {
  double time;
  std::uint64_t frame;
  std::string object;  // the path of the source's object
  std::string clip;
  std::string label;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void PlayOneShot(const AudioSource& source, const AudioClip& clip,
                           std::string_view label) = 0;
};

// Keeps every request; what headless runs and tests use.
class RecordingAudio final : public AudioBackend {
 public:
  void PlayOneShot(const AudioSource& source, const AudioClip& clip,
                   std::string_view label) override;
  std::vector<PlayedSound> played;
};

}  // namespace pieces
