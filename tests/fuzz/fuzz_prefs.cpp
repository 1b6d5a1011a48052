// Feeds arbitrary bytes to the preferences decoder, as the text of a preferences file:
// damage is refused with a reason and an empty store, never a crash; what it accepts
// encodes and decodes back to the same values, and its encoding with one bit flipped is
// refused or reads the same values; and the file store reads the same bytes from disk to
// the same values (or, refused, to an empty store).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"

namespace {
using Values = std::map<std::string, int, std::less<>>;

const std::string& TempFile() {
  static const std::string path = "/tmp/fuzz_prefs." + std::to_string(::getpid());
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Values values;
  std::string why;
  const bool ok = pieces::DecodePrefs(text, values, why);
  if (!ok && (why.empty() || !values.empty())) std::abort();
  if (ok) {
    const std::string encoded = pieces::EncodePrefs(values);
    Values again;
    std::string whyAgain;
    if (!pieces::DecodePrefs(encoded, again, whyAgain) || again != values) std::abort();

    // One bit of the written text flipped, at a place the input picks: the checksum refuses
    // it, or it reads the same values; it never reads other values.
    std::size_t pick = size;
    for (std::size_t i = 0; i < size && i < 16; ++i) pick = pick * 131 + data[i];
    const std::size_t bit = pick % (encoded.size() * 8);
    std::string flipped = encoded;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    Values read;
    if (pieces::DecodePrefs(flipped, read, whyAgain) && read != values) std::abort();
  }

  // The file store: the same reading, from disk, with damage reported in the log.
  if (std::FILE* f = std::fopen(TempFile().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    pieces::CaptureSink capture;
    int errors = 0;
    {
      const pieces::ScopedLogSink scoped(capture);
      const pieces::FilePrefs prefs(TempFile());
      if (prefs.values() != (ok ? values : Values{})) std::abort();
      errors = capture.Count(pieces::LogLevel::Error);
    }
    // One error line for a damaged file (an empty one counts: a write never leaves it so).
    if (errors != ((ok && size > 0) ? 0 : 1)) std::abort();
    std::remove(TempFile().c_str());
  }
  return 0;
}
