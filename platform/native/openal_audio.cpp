/*
 * Plays clips on a fixed pool of OpenAL sources, with decoded buffers cached by file path.
 * OpenDefault and OpenLoopback open a device and let Start make the context and the voices; an
 * empty voice list is the mark of a silent backend, and the playing methods test it first.
 * PlayOneShot gets the clip's buffer, picks a voice and starts it. A loopback device produces
 * sound only as RenderSamples asks for it. OpenAL calls act on the current context, so methods
 * make their own current before using sources or buffers.
 */
#include "platform/native/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/log/log.h"
#include "platform/native/vorbis.h"

namespace pieces::native {

struct OpenAlAudio::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;  // loopback devices only
  struct Voice {
    ALuint source = 0;
    std::uint64_t started = 0;  // order of the last start, to find the oldest voice
  };
  std::vector<Voice> voices;
  // Raised before it is stored, so the first sound gets 1 and a voice that has not played keeps 0.
  std::uint64_t starts = 0;
  // By file path; 0 for a clip that cannot be played (reported once).
  std::unordered_map<std::string, ALuint> buffers;

  bool Start(int voiceCount);
  ALuint BufferFor(const AudioClip& clip);
  ~Impl();
};

// Keeps a context made beforehand, as OpenLoopback does to pass its attributes, and otherwise
// makes a default one. False means that there is not a single voice to play on.
bool OpenAlAudio::Impl::Start(int voiceCount) {
  if (!device) return false;
  if (!context) context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    Log::Warning("OpenAL: the sound device gives no context; the game is silent");
    return false;
  }
  for (int i = 0; i < voiceCount; ++i) {
    Voice v;
    alGenSources(1, &v.source);
    // A device may offer fewer sources than asked for; the pool keeps those it got. If 24 are
    // asked for and the 17th fails, 16 remain.
    if (alGetError() != AL_NO_ERROR) break;
    // Interface sounds: heard at the listener, not placed in the world.
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    voices.push_back(v);
  }
  return !voices.empty();
}

// The order matters: OpenAL will not delete a buffer still attached to a source, so sources go
// first, then buffers, then the context, and the device last.
OpenAlAudio::Impl::~Impl() {
  if (context) {
    alcMakeContextCurrent(context);
    for (Voice& v : voices) {
      alSourceStop(v.source);
      alDeleteSources(1, &v.source);
    }
    for (auto& [path, buffer] : buffers)
      if (buffer) alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
}

// Decodes a clip on its first use. A failure is cached as 0 as well, so a bad file is neither read
// nor reported again.
ALuint OpenAlAudio::Impl::BufferFor(const AudioClip& clip) {
  auto it = buffers.find(clip.path);
  if (it != buffers.end()) return it->second;
  ALuint buffer = 0;
  WavData wav;
  std::string why;
  if (LoadSoundFile(clip.path, wav, why)) {
    alGenBuffers(1, &buffer);
    alBufferData(buffer, wav.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 wav.samples.data(),
                 static_cast<ALsizei>(wav.samples.size() * sizeof(std::int16_t)), wav.sampleRate);
    // Covers both calls above, since OpenAL keeps the first error until it is asked.
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      buffer = 0;
      why = "OpenAL refused its samples";
    }
  }
  if (!buffer) Log::Warning("The sound \"" + clip.name + "\" cannot be played: " + why);
  buffers.emplace(clip.path, buffer);
  return buffer;
}

OpenAlAudio::OpenAlAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenAlAudio::~OpenAlAudio() = default;

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenDefault(int voices) {
  auto impl = std::make_unique<Impl>();
  impl->device = alcOpenDevice(nullptr);
  if (!impl->device) {
    Log::Info("No sound device: the game runs silent");
  } else if (!impl->Start(voices)) {
    // Replacing the Impl closes the failed device and leaves one with no voices.
    impl = std::make_unique<Impl>();  // silent; Start said why
  }
  return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(impl)));
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenLoopback(int sampleRate, int voices) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  // The entry points are looked up at run time because they belong to an extension.
  if (!open || !supported || !render) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->device = open(nullptr);
  // Returning here destroys impl, which closes the device.
  if (!impl->device || !supported(impl->device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
    return nullptr;
  // Pairs of name and value ended by 0. The stereo float format must agree with what RenderSamples
  // promises its caller.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               sampleRate,
                               0};
  impl->context = alcCreateContext(impl->device, attributes);
  if (!impl->Start(voices)) return nullptr;
  // Set only for loopback, which is how RenderSamples tells the two kinds of device apart.
  impl->renderSamples = render;
  return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(impl)));
}

bool OpenAlAudio::silent() const {
  return impl_->voices.empty();
}

void OpenAlAudio::PlayOneShot(const AudioSource& source, const AudioClip& clip, std::string_view) {
  Impl& m = *impl_;
  if (m.voices.empty()) return;
  alcMakeContextCurrent(m.context);
  const ALuint buffer = m.BufferFor(clip);
  if (!buffer) return;
  // A free voice, or else the one that started longest ago: a new sound matters more
  // than the tail of an old one.
  Impl::Voice* voice = nullptr;
  for (Impl::Voice& v : m.voices) {
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
      voice = &v;
      break;
    }
  }
  // With all voices playing and started at 7, 5 and 6, the one at 5 is cut off and reused.
  if (!voice)
    voice = &*std::min_element(
        m.voices.begin(), m.voices.end(),
        [](const Impl::Voice& a, const Impl::Voice& b) { return a.started < b.started; });
  // OpenAL refuses to change the buffer of a playing source, so a reused voice is stopped first.
  alSourceStop(voice->source);
  alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(buffer));
  // OpenAL rejects a negative gain, so it is raised to 0.
  alSourcef(voice->source, AL_GAIN, std::max(0.0f, source.volume));
  alSourcePlay(voice->source);
  voice->started = ++m.starts;
}

int OpenAlAudio::PlayingVoices() const {
  if (impl_->voices.empty()) return 0;
  alcMakeContextCurrent(impl_->context);
  int n = 0;
  for (const Impl::Voice& v : impl_->voices) {
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    n += state == AL_PLAYING;
  }
  return n;
}

// The caller's array must hold two floats a frame: 480 frames need 960.
bool OpenAlAudio::RenderSamples(float* interleavedStereo, int frames) {
  if (!impl_->renderSamples || frames < 0) return false;
  impl_->renderSamples(impl_->device, interleavedStereo, frames);
  return true;
}

}  // namespace pieces::native
