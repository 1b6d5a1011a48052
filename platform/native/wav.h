// WAV files as the sound clips of the game are stored: PCM of 8, 16, 24 or 32 bits, or
// 32-bit float, mono or stereo. Decoded to 16-bit samples, the format every OpenAL plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pieces::native {

struct WavData {
  int channels = 0;  // 1 or 2
  int sampleRate = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// False with the reason in why when the bytes are not a WAV file we can play.
bool DecodeWav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why);

}  // namespace pieces::native
