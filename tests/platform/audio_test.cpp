// The OpenAL backend, heard through OpenAL Soft's loopback device: no sound card, exact
// to the sample. Clips are sine tones written as WAV files; what is mixed is measured at
// each tone's frequency. The shipped clips, Ogg Vorbis files, decode to the length and
// channels they were made with and play for that long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/data/content.h"
#include "engine/log/log.h"
#include "platform/native/openal_audio.h"
#include "platform/native/vorbis.h"
#include "platform/native/wav.h"

namespace pieces::test {
namespace {

constexpr int kRate = 48000;

void Put16(std::vector<std::uint8_t>& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// A mono 16-bit WAV of a sine tone.
std::vector<std::uint8_t> SineWav(double hz, double seconds, double amplitude = 0.3) {
  const auto frames = static_cast<std::uint32_t>(seconds * kRate);
  std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F'};
  Put32(b, 36 + frames * 2);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, kRate);
  Put32(b, kRate * 2);
  Put16(b, 2);
  Put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    Put16(b, static_cast<int>(
                 std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / kRate))));
  return b;
}

std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("pieces-audio-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Amplitude of one frequency in the left channel of [from, from + count) frames.
double Amplitude(const std::vector<float>& stereo, double hz, std::size_t from, std::size_t count) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * M_PI * hz * static_cast<double>(from + i) / kRate;
    re += stereo[2 * (from + i)] * std::cos(phase);
    im += stereo[2 * (from + i)] * std::sin(phase);
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_ = native::OpenAlAudio::OpenLoopback(kRate, 4).release();
    if (!audio_) GTEST_SKIP() << "OpenAL has no loopback device here";
    world_.SetAudio(std::unique_ptr<AudioBackend>(audio_));
    source_ = world_.scene().CreateGameObject("Sound")->AddComponent<AudioSource>();
  }
  void TearDown() override {
    for (const auto& p : files_) std::filesystem::remove(p);
  }
  AudioClip Clip(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    files_.push_back(WriteFile(name, bytes));
    return AudioClip(name, files_.back());
  }
  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(audio_->RenderSamples(out.data(), frames));
    return out;
  }

  World world_;
  native::OpenAlAudio* audio_ = nullptr;  // owned by the world
  AudioSource* source_ = nullptr;
  std::vector<std::string> files_;
};

TEST_F(Audio, TwoSoundsStartedInOneFrameAreHeardTogether) {
  AudioClip low = Clip("low.wav", SineWav(440.0, 0.5));
  AudioClip high = Clip("high.wav", SineWav(1250.0, 0.5));
  source_->PlayOneShot(&low, "low");
  source_->PlayOneShot(&high, "high");
  EXPECT_EQ(audio_->PlayingVoices(), 2);
  const std::vector<float> mix = Render(kRate / 2);
  // Both tones at full strength in the first and the last tenth of a second: they
  // overlap from the start to the end rather than one cutting off the other.
  for (const std::size_t from : {std::size_t{480}, std::size_t{kRate * 4 / 10 - 480}}) {
    SCOPED_TRACE(from);
    const std::size_t window = kRate / 10;
    const double a440 = Amplitude(mix, 440.0, from, window);
    const double a1250 = Amplitude(mix, 1250.0, from, window);
    EXPECT_GT(a440, 0.08);
    EXPECT_GT(a1250, 0.08);
    EXPECT_NEAR(a440 / a1250, 1.0, 0.25);
    EXPECT_LT(Amplitude(mix, 800.0, from, window), 0.02);  // and nothing else
  }
  // The clips end: silence after them.
  const std::vector<float> after = Render(kRate / 10);
  double peak = 0.0;
  for (float s : after) peak = std::max(peak, static_cast<double>(std::abs(s)));
  EXPECT_LT(peak, 1e-3);
  EXPECT_EQ(audio_->PlayingVoices(), 0);
}

TEST_F(Audio, ReplayingAClipMixesAndAFullPoolGivesWayToTheNewestSound) {
  AudioClip tone = Clip("tone.wav", SineWav(600.0, 1.0, 0.2));
  AudioClip last = Clip("last.wav", SineWav(1500.0, 1.0, 0.2));
  // The same clip twice at once: two voices, twice the amplitude.
  source_->PlayOneShot(&tone);
  const double once = Amplitude(Render(4800), 600.0, 0, 4800);
  source_->PlayOneShot(&tone);
  const double twice = Amplitude(Render(4800), 600.0, 0, 4800);
  EXPECT_NEAR(twice / once, 2.0, 0.2);
  // Four voices: two more tones fill the pool; a fifth sound still starts.
  source_->PlayOneShot(&tone);
  source_->PlayOneShot(&tone);
  source_->PlayOneShot(&last);
  EXPECT_EQ(audio_->PlayingVoices(), 4);
  EXPECT_GT(Amplitude(Render(4800), 1500.0, 0, 4800), 0.1);
}

TEST_F(Audio, UnplayableClipsAreReportedOnceAndSkipped) {
  CaptureSink log;
  ScopedLogSink scoped(log);
  AudioClip missing("missing.wav", "/nonexistent/missing.wav");
  AudioClip garbage =
      Clip("garbage.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '!', '!'});
  // An Ogg page header over bytes that are no Vorbis stream.
  AudioClip broken = Clip("broken.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3});
  for (int i = 0; i < 3; ++i) {
    source_->PlayOneShot(&missing);
    source_->PlayOneShot(&garbage);
    source_->PlayOneShot(&broken);
  }
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "The sound \"broken.ogg\" cannot be played: not a Vorbis stream we "
                           "can decode"));
  EXPECT_EQ(audio_->PlayingVoices(), 0);
}

// The shipped clips as they were made (content/sounds/README.md): mono, 22050 Hz, and
// their length in samples. Scenes name them by their WAV file; the content holds them as
// Ogg Vorbis.
struct ShippedClip {
  const char* name;
  std::size_t frames;
};
constexpr ShippedClip kShippedClips[] = {
    {"camera_roll.wav", 4410},     {"car_start.wav", 8820},
    {"cash_collected.wav", 5512},  {"food_purchase.wav", 6615},
    {"item_pick.wav", 2646},       {"item_place.wav", 2205},
    {"photo_done.wav", 3307},      {"someone_came_to_shop.wav", 7717},
    {"ticket_purchase.wav", 2205},
};

TEST(ShippedSounds, EveryClipDecodesToTheLengthAndChannelsItWasMadeWith) {
  World world;
  ContentStore store(world, PIECES_CONTENT_DIR);
  for (const ShippedClip& c : kShippedClips) {
    SCOPED_TRACE(c.name);
    std::string why;
    const AudioClip* clip = store.FindClip(c.name, why);
    ASSERT_NE(clip, nullptr) << why;
    EXPECT_EQ(std::filesystem::path(clip->path).extension(), ".ogg");
    native::WavData data;
    ASSERT_TRUE(native::LoadSoundFile(clip->path, data, why)) << why;
    EXPECT_EQ(data.channels, 1);
    EXPECT_EQ(data.sampleRate, 22050);
    EXPECT_EQ(data.samples.size(), c.frames);
    std::int32_t peak = 0;
    for (std::int16_t v : data.samples) peak = std::max(peak, std::abs(std::int32_t{v}));
    EXPECT_GT(peak, 3000);  // a sound, not silence
  }
}

TEST_F(Audio, AShippedClipIsHeardForItsLengthAndThenStops) {
  ContentStore store(world_, PIECES_CONTENT_DIR);
  std::string why;
  AudioClip* clip = store.FindClip("car_start.wav", why);  // the longest, with no fade-in gap
  ASSERT_NE(clip, nullptr) << why;
  source_->PlayOneShot(clip);
  // 8820 samples at 22050 Hz: 0.4 s, 19200 frames at the device's rate.
  const std::size_t length = 8820 * kRate / 22050;
  const std::vector<float> mix = Render(static_cast<int>(length) + kRate / 10);
  auto peak = [&](std::size_t from, std::size_t to) {
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
      p = std::max(p, static_cast<double>(std::abs(mix[2 * i])));
    return p;
  };
  // Heard through its whole length, at full strength until its fade-out over the last
  // 0.15 s begins, and silent after it.
  for (std::size_t tenth = 0; tenth < 10; ++tenth) {
    SCOPED_TRACE(tenth);
    EXPECT_GT(peak(tenth * length / 10, (tenth + 1) * length / 10), tenth < 6   ? 0.05
                                                                    : tenth < 9 ? 2e-4
                                                                                : 1e-5);
  }
  EXPECT_EQ(peak(length + kRate / 200, mix.size() / 2), 0.0);
  EXPECT_EQ(audio_->PlayingVoices(), 0);
}

TEST(Wav, DecodesTheSampleFormatsOfGameClips) {
  // 8-bit unsigned, 24-bit and float stereo, each holding one sample pair of +half / -half.
  auto wav = [](int format, int bits, std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0,   0, 0, 0, 'W', 'A', 'V',
                                   'E', 'L', 'I', 'S', 'T', 2, 0, 0, 0,   'x', 'y',  // skipped
                                   'f', 'm', 't', ' ', 16,  0, 0, 0};
    Put16(b, format);
    Put16(b, 2);
    Put32(b, 22050);
    Put32(b, 22050 * 2 * bits / 8);
    Put16(b, 2 * bits / 8);
    Put16(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  const float plus = 0.5f, minus = -0.5f;
  std::vector<std::uint8_t> floats(8);
  std::memcpy(floats.data(), &plus, 4);
  std::memcpy(floats.data() + 4, &minus, 4);
  const std::vector<std::uint8_t> cases[] = {
      wav(1, 8, {192, 64}), wav(1, 24, {0, 0, 0x40, 0, 0, 0xC0}), wav(3, 32, floats)};
  for (const auto& bytes : cases) {
    native::WavData data;
    std::string why;
    ASSERT_TRUE(native::DecodeWav(bytes, data, why)) << why;
    EXPECT_EQ(data.channels, 2);
    EXPECT_EQ(data.sampleRate, 22050);
    ASSERT_EQ(data.samples.size(), 2u);
    EXPECT_NEAR(data.samples[0], 16384, 2);
    EXPECT_NEAR(data.samples[1], -16384, 2);
  }
  native::WavData data;
  std::string why;
  EXPECT_FALSE(native::DecodeWav(wav(2, 4, {1, 2}), data, why));  // ADPCM
  EXPECT_NE(why.find("format"), std::string::npos);
}

}  // namespace
}  // namespace pieces::test
