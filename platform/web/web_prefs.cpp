/*
 * Keeps the whole set of preferences as one encoded text under a single localStorage key: the
 * constructor decodes it into values_, and Persist encodes all of values_ again and overwrites the
 * entry.
 */
#include "platform/web/web_prefs.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "engine/log/log.h"

namespace pieces {

namespace {
constexpr const char* kKey = "pieces-prefs";

// The stored text, or null when there is none. The caller frees it.
EM_JS(char*, JsLoadPrefs, (const char* key), {
  let text = null;
  try {
    text = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    // localStorage can throw where the browser blocks storage; that counts as nothing stored.
    text = null;
  }
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const ptr = _malloc(size);
  stringToUTF8(text, ptr, size);
  return ptr;
});

EM_JS(int, JsSavePrefs, (const char* key, const char* text), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
    return 1;
  } catch (e) {
    return 0;
  }
});
}  // namespace

WebPrefs::WebPrefs() {
  char* text = JsLoadPrefs(kKey);
  if (!text) return;
  std::string why;
  if (!DecodePrefs(text, values_, why))
    Log::Error(std::string("The stored preferences (localStorage \"") + kKey + "\") are damaged (" +
               why + "); they are read as empty");
  // The script allocated the text with _malloc, so it is released here, whether or not it decoded.
  std::free(text);
}

void WebPrefs::Persist() {
  if (!JsSavePrefs(kKey, EncodePrefs(values_).c_str()))
    Log::Error("The preferences could not be stored in localStorage; the last change is not saved");
}

}  // namespace pieces
