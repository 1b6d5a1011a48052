/*
 * Loads a sound file into memory and turns it into 16-bit samples. The first four bytes decide the
 * decoder: "OggS" goes to stb_vorbis, anything else to DecodeWav. Failures return false with the
 * reason in why.
 */
#include "platform/native/vorbis.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

// The decoder's implementation is compiled here, from Debian's stb headers; libstb is not
// linked. It reads from memory only.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace pieces::native {

bool DecodeVorbis(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why) {
  out = {};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) {
    why = "not an Ogg stream";
    return false;
  }
  // stb_vorbis takes the length as an int, so the size is checked before the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    why = "the file is too large";
    return false;
  }
  int channels = 0, rate = 0;
  short* samples = nullptr;
  const int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()),
                                              &channels, &rate, &samples);
  // stb_vorbis allocates the samples and leaves them to us to free, on the failing paths too; free
  // accepts null.
  if (frames < 0 || !samples) {
    std::free(samples);
    why = "not a Vorbis stream we can decode";
    return false;
  }
  if (channels != 1 && channels != 2) {
    std::free(samples);
    why = std::to_string(channels) + " channels (only mono and stereo play)";
    return false;
  }
  out.channels = channels;
  out.sampleRate = rate;
  // frames counts one sample for each channel, so 1000 stereo frames give 2000 values.
  out.samples.assign(
      samples, samples + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  std::free(samples);
  return true;
}

bool DecodeSoundFile(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
    return DecodeVorbis(bytes, out, why);
  return DecodeWav(bytes, out, why);
}

bool LoadSoundFile(const std::string& path, WavData& out, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open \"" + path + "\"";
    return false;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return DecodeSoundFile(bytes, out, why);
}

}  // namespace pieces::native
