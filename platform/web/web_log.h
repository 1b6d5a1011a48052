// The browser's log sink: the page's console. Warnings and errors always reach it
// (console.warn, console.error); info lines only when the page's address asks for them
// with a "log" switch (index.html?log), so a player's console holds no chatter.
#pragma once

#include <string_view>

#include "engine/log/log.h"

namespace pieces {

class WebLogSink final : public LogSink {
 public:
  // Reads the switch from the page's address once.
  WebLogSink();
  void Write(LogLevel level, std::string_view text) override;

 private:
  bool showInfo_ = false;
};

}  // namespace pieces
