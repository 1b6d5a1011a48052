// The debug log: info, warning and error lines, written to every installed sink.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pieces {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

// A sink receives every line. Sinks are kept in installation order.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view text) = 0;
};

class StderrSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view text) override;
};

// Appends lines to a file; the file is opened once and flushed after each line.
class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  void Write(LogLevel level, std::string_view text) override;

 private:
  std::FILE* file_ = nullptr;
};

// Keeps lines in memory so tests can assert them.
class CaptureSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view text) override;
  const std::vector<LogLine>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(LogLevel level) const;

 private:
  std::vector<LogLine> lines_;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Sinks are not owned; remove a sink before it dies.
void AddSink(LogSink* sink);
void RemoveSink(LogSink* sink);
}  // namespace Log

// Installs a sink for the lifetime of the object.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink& sink) : sink_(sink) { Log::AddSink(&sink_); }
  ~ScopedLogSink() { Log::RemoveSink(&sink_); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink& sink_;
};

}  // namespace pieces
