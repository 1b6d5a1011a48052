/*
 * Hands a clip's file bytes to the page's decoder on its first play, then asks the page to start
 * it. Decoding ends later, so an early play leaves its volume in a pending list that the decoder's
 * callback starts from. Without Module.piecesAudio both script functions do nothing.
 */
#include "platform/web/web_audio.h"

#include <emscripten.h>

#include "engine/data/file_bytes.h"
#include "engine/log/log.h"

namespace pieces {

namespace {
// Decodes a clip once; plays that are asked for before decoding ends start when it does.
EM_JS(void, JsAudioLoad, (const char* name, const unsigned char* data, int size), {
  const audio = Module.piecesAudio;
  if (!audio) return;
  const key = UTF8ToString(name);
  const bytes = HEAPU8.slice(data, data + size).buffer;
  audio.pending[key] = [];
  audio.context.decodeAudioData(
      bytes,
      function(buffer) {
        audio.buffers[key] = buffer;
        const waiting = audio.pending[key] || [];
        delete audio.pending[key];
        for (let i = 0; i < waiting.length; ++i) audio.start(buffer, waiting[i]);
      },
      function() { delete audio.pending[key]; });
});

EM_JS(void, JsAudioPlay, (const char* name, float volume), {
  const audio = Module.piecesAudio;
  if (!audio) return;
  const key = UTF8ToString(name);
  if (audio.buffers[key])
    audio.start(audio.buffers[key], volume);
  else if (audio.pending[key])
    audio.pending[key].push(volume);
});
}  // namespace

void WebAudio::PlayOneShot(const AudioSource& source, const AudioClip& clip, std::string_view) {
  if (loaded_.find(clip.name) == loaded_.end()) {
    // Marked before the read, so an unreadable clip is logged once and later plays of it are
    // silent.
    loaded_.insert(clip.name);
    std::string bytes;
    if (!ReadFileBytes(clip.path, bytes) || bytes.empty()) {
      Log::Error("The sound clip \"" + clip.name + "\" cannot be read");
      return;
    }
    // The script copies the bytes with slice before it returns, so the local string may go while
    // decoding runs.
    JsAudioLoad(clip.name.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()));
  }
  JsAudioPlay(clip.name.c_str(), source.volume);
}

}  // namespace pieces
