/*
 * Passes each log line to the installed sinks in order. Info, Warning and Error go through
 * Log::Write, which walks the program-wide list of bare pointers in Sinks(). The sinks print the
 * line, append it to a file or keep it in memory for later queries.
 */
#include "engine/log/log.h"

#include <algorithm>

namespace pieces {

namespace {
std::vector<LogSink*>& Sinks() {
  // Built on first use, so a sink can be added even while other globals are still being
  // constructed.
  static std::vector<LogSink*> sinks;
  return sinks;
}
}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void StderrSink::Write(LogLevel level, std::string_view text) {
  // The lengths are passed because a string_view need not end in a zero byte.
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LogLevelName(level).size()),
               LogLevelName(level).data(), static_cast<int>(text.size()), text.data());
}

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(LogLevel level, std::string_view text) {
  // A failed open leaves file_ null, and lines are then dropped.
  if (!file_) return;
  std::fprintf(file_, "[%.*s] %.*s\n", static_cast<int>(LogLevelName(level).size()),
               LogLevelName(level).data(), static_cast<int>(text.size()), text.data());
  std::fflush(file_);
}

void CaptureSink::Write(LogLevel level, std::string_view text) {
  lines_.push_back({level, std::string(text)});
}

bool CaptureSink::Contains(LogLevel level, std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    // An empty text is found in every line, so then only the level decides.
    return line.level == level && line.text.find(text) != std::string::npos;
  });
}

int CaptureSink::Count(LogLevel level) const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [&](const LogLine& line) { return line.level == level; }));
}

namespace Log {
void Write(LogLevel level, std::string_view text) {
  // A copy, so a sink may remove itself while the line is written.
  const std::vector<LogSink*> sinks = Sinks();
  for (LogSink* sink : sinks) sink->Write(level, text);
}
void Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Error(std::string_view text) {
  Write(LogLevel::Error, text);
}
void AddSink(LogSink* sink) {
  Sinks().push_back(sink);
}
void RemoveSink(LogSink* sink) {
  auto& sinks = Sinks();
  // Takes out every entry of this sink, even if it was added twice; an unknown sink changes
  // nothing.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}
}  // namespace Log

}  // namespace pieces
