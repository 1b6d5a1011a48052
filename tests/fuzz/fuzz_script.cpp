// Feeds arbitrary bytes to the sim script parser: it must accept or refuse every input
// with a message naming a line, and never crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pieces::SimScript script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pieces::ParseScript(text, "fuzz.sim", script, error) && error.rfind("fuzz.sim:", 0) != 0)
    std::abort();
  return 0;
}
