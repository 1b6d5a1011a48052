/*
 * Decodes a WAV file held in memory to interleaved 16-bit samples. It first walks the chunks to
 * find the format and the data, then checks that the format can be played, and only then converts
 * sample by sample. The output is cleared at the start and filled after the last check, so it
 * stays empty on failure.
 */
#include "platform/native/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pieces::native {

namespace {

// Little-endian: bytes 44 AC 00 00 (hex) give 44100. The top byte is cast before shifting so that
// it cannot run into an int's sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool DecodeWav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& why) {
  out = {};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    why = "not a RIFF WAVE file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + pos;
    const std::size_t size = U32(chunk + 4);
    // The size in the header may claim more than the file holds; available is what is really
    // there.
    const std::size_t available = std::min(size, bytes.size() - pos - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
      format = U16(chunk + 8);
      channels = U16(chunk + 10);
      rate = U32(chunk + 12);
      bits = U16(chunk + 22);
      // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format's first bytes.
      if (format == 0xFFFE && available >= 26) format = U16(chunk + 32);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = available;  // a file cut short plays what it has
    }
    // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  if (!data || format == 0) {
    why = "no fmt or data chunk";
    return false;
  }
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floats = format == 3 && bits == 32;
  if (!pcm && !floats) {
    why = "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
          " bits";
    return false;
  }
  if (channels != 1 && channels != 2) {
    why = std::to_string(channels) + " channels (only mono and stereo play)";
    return false;
  }
  if (rate == 0 || rate > 384000) {
    why = "sample rate " + std::to_string(rate);
    return false;
  }
  // The checks above leave bits at 8 or more and channels at 1 or 2, so neither division below is
  // by zero.
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  // Drops an incomplete last frame. For 1003 bytes of 16-bit stereo: 1003 / 2 = 501, 501 / 2 = 250
  // frames, 500 samples.
  const std::size_t count =
      dataSize / step / static_cast<std::size_t>(channels) * static_cast<std::size_t>(channels);
  out.channels = channels;
  out.sampleRate = static_cast<int>(rate);
  out.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = data + i * step;
    std::int32_t v = 0;
    if (floats) {
      float f;
      // Copied rather than cast, since s need not be aligned for a float.
      std::memcpy(&f, s, 4);
      // Clamped first, as float files may go beyond full scale. 0.5 becomes 16384.
      v = static_cast<std::int32_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    } else if (bits == 8) {
      v = (static_cast<std::int32_t>(s[0]) - 128) << 8;  // 8-bit WAV is unsigned
    } else if (bits == 16) {
      v = static_cast<std::int16_t>(U16(s));
    } else if (bits == 24) {
      // The three bytes go to the top of the word, so that the shift back carries the sign and
      // drops the lowest byte. 00 00 80 (hex) gives -32768.
      const std::uint32_t u = static_cast<std::uint32_t>(s[0]) << 8 |
                              static_cast<std::uint32_t>(s[1]) << 16 |
                              static_cast<std::uint32_t>(s[2]) << 24;
      v = static_cast<std::int32_t>(u) >> 16;
    } else {
      v = static_cast<std::int32_t>(U32(s)) >> 16;
    }
    out.samples[i] = static_cast<std::int16_t>(v);
  }
  return true;
}

}  // namespace pieces::native
