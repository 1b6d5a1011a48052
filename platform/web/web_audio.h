// Sound through the page's Web Audio context: each one-shot is its own buffer source, so
// sounds started together mix. The context starts suspended and resumes on the first touch.
#pragma once

#include <set>
#include <string>

#include "engine/audio/audio.h"

namespace pieces {

class WebAudio final : public AudioBackend {
 public:
  void PlayOneShot(const AudioSource& source, const AudioClip& clip,
                   std::string_view label) override;

 private:
  std::set<std::string, std::less<>> loaded_;
};

}  // namespace pieces
