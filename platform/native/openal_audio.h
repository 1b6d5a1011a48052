// Sound through OpenAL: each clip's file (Ogg Vorbis or WAV) is decoded once into a buffer, and every
// one-shot plays on a free voice of a fixed pool, so sounds started together mix. With no
// sound device the backend stays silent and says so once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"

namespace pieces::native {

class OpenAlAudio final : public AudioBackend {
 public:
  // The system's default device; silent (never null) when there is none.
  static std::unique_ptr<OpenAlAudio> OpenDefault(int voices = 24);
  // A loopback device that mixes only when asked (RenderSamples): exact and faster than
  // real time, for tests and offline capture. nullptr when OpenAL lacks ALC_SOFT_loopback.
  static std::unique_ptr<OpenAlAudio> OpenLoopback(int sampleRate = 48000, int voices = 24);
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  void PlayOneShot(const AudioSource& source, const AudioClip& clip,
                   std::string_view label) override;

  bool silent() const;
  // Voices sounding now.
  int PlayingVoices() const;
  // Loopback only: mixes the next frames as interleaved stereo floats.
  bool RenderSamples(float* interleavedStereo, int frames);

 private:
  struct Impl;
  explicit OpenAlAudio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pieces::native
