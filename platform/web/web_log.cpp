#include "platform/web/web_log.h"

#include <emscripten.h>

#include <string>

namespace pieces {

namespace {
EM_JS(int, JsLogSwitchOn, (), {
  try {
    return new URLSearchParams(window.location.search).has('log') ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

// level: 0 info, 1 warning, 2 error.
EM_JS(void, JsConsoleWrite, (int level, const char* text), {
  const write = [ console.info, console.warn, console.error ][level];
  write.call(console, UTF8ToString(text));
});
}  // namespace

WebLogSink::WebLogSink() : showInfo_(JsLogSwitchOn() != 0) {}

void WebLogSink::Write(LogLevel level, std::string_view text) {
  if (level == LogLevel::Info && !showInfo_) return;
  // The same "[level] text" lines as the native programs write to stderr.
  std::string line = "[";
  line += LogLevelName(level);
  line += "] ";
  line += text;
  JsConsoleWrite(level == LogLevel::Error ? 2 : level == LogLevel::Warning ? 1 : 0, line.c_str());
}

}  // namespace pieces
