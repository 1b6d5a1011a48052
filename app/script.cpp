/*
 * Turns script text into checked commands without running them, and writes an argument back so
 * that it reads the same. ParseScript cuts the text into lines, Tokenize splits a line into
 * arguments, and ParseCommand finds the verb and lets its parse function read them through
 * ScriptArguments. The first fault ends the reading; its message travels up as a string and gets
 * the script's name and line number in ParseScript.
 */
#include "app/script.h"

#include <charconv>
#include <cmath>

#include "engine/core/reflect.h"

namespace pieces {

namespace {

// Splits a line into arguments. A double-quoted argument may hold spaces, \" and \\; "#"
// outside quotes starts a comment.
bool Tokenize(std::string_view line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where an argument would begin, so a#b is one argument and not the start of a
    // comment.
    if (c == '#') break;
    std::string token;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        // Only these two pairs are escapes. A backslash before another character is kept as it is,
        // so "a\n" holds a backslash and an n.
        if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          token += line[i++];
          continue;
        }
        token += q;
      }
      if (!closed) {
        error = "a quoted argument is not closed with \"";
        return false;
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        error = "a quoted argument must be followed by a space";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        token += line[i++];
    }
    out.push_back(std::move(token));
  }
  return true;
}

bool ParseDouble(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  // The whole text must be used up, which refuses 1.5x. from_chars also reads inf and nan, so
  // those are refused here.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// The type T sets the range: a value too large for it fails, and an unsigned T refuses a minus
// sign.
template <class T>
bool ParseInteger(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

// The command the line names, its arguments read into cmd.
bool ParseCommand(const std::vector<std::string>& args, SimCommand& cmd, std::string& error) {
  ScriptArguments line{args, {}};
  for (const SimVerb& verb : SimVerbs()) {
    if (verb.name != args[0]) continue;
    // The command keeps a pointer into the verb table, so the table must outlive the script.
    cmd.verb = &verb;
    const bool ok = verb.parse(line, cmd);
    error = line.error;
    return ok;
  }
  std::string names;
  for (const SimVerb& verb : SimVerbs())
    names += (names.empty() ? "" : ", ") + std::string(verb.name);
  error = "unknown command " + ScriptArguments::Shown(args[0]) + " (commands: " + names + ")";
  return false;
}

}  // namespace

std::string ScriptArguments::Shown(const std::string& text) {
  return "\"" + text + "\"";
}

bool ScriptArguments::Count(std::size_t min, std::size_t max, const std::string& usage) {
  // args[0] is the command's name and is not counted. At least the name must be there, or the
  // subtraction would wrap round.
  const std::size_t n = args.size() - 1;
  if (n >= min && n <= max) return true;
  error = "usage: " + usage;
  return false;
}

bool ScriptArguments::Number(std::size_t i, double min, double max, bool minOpen, const char* what,
                             double& out) {
  // minOpen refuses the lower bound itself: with a minimum of 0, 0 fails when it is set and passes
  // when it is not. Check the number of arguments with Count first, as args[i] is not bounds
  // checked.
  if (!ParseDouble(args[i], out) || out < min || out > max || (minOpen && out == min)) {
    error = args[0] + ": expected " + what + ", found " + Shown(args[i]);
    return false;
  }
  return true;
}

bool ScriptArguments::Integer(std::size_t i, std::int64_t min, std::int64_t max, const char* what,
                              std::int64_t& out) {
  if (!ParseInteger(args[i], out) || out < min || out > max) {
    error = args[0] + ": expected " + what + ", found " + Shown(args[i]);
    return false;
  }
  return true;
}

bool ScriptArguments::Unsigned(std::size_t i, const char* what, std::uint64_t& out) {
  if (!ParseInteger(args[i], out)) {
    error = args[0] + ": expected " + what + ", found " + Shown(args[i]);
    return false;
  }
  return true;
}

bool ScriptArguments::Path(std::size_t i, std::vector<std::string>& out) {
  const std::string& p = args[i];
  if (p.empty()) {
    error = args[0] + ": expected an object's path, found an empty argument";
    return false;
  }
  // Only the component's name is checked while parsing; which objects the path names is settled
  // when the command runs.
  if (p.rfind("type:", 0) == 0 && !ComponentRegistry::Find(p.substr(5))) {
    error = args[0] + ": unknown component type " + Shown(p.substr(5)) + " in " + Shown(p);
    return false;
  }
  out.push_back(p);
  return true;
}

bool ParseScript(std::string_view text, std::string_view name, SimScript& out, std::string& error) {
  RegisterEngineComponents();  // the engine's own types are always there to be named
  out.name = std::string(name);
  out.commands.clear();
  int lineNumber = 0;
  std::size_t pos = 0;
  // The <= gives the text after the last newline a pass of its own, even when it is empty. pos
  // then becomes size + 1 and the loop ends.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNumber;
    std::vector<std::string> args;
    std::string why;
    if (line.find('\0') != std::string_view::npos) {
      why = "the line holds a NUL character";
    } else if (Tokenize(line, args, why) && !args.empty()) {
      SimCommand cmd;
      cmd.line = lineNumber;
      if (ParseCommand(args, cmd, why)) {
        out.commands.push_back(std::move(cmd));
        continue;
      }
    }
    // Blank and comment lines get here too, with why empty, and are passed over. A verb's parse
    // function that returns false must therefore set the error, or its line would be skipped as if
    // it were blank.
    if (!why.empty()) {
      error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string QuoteArgument(std::string_view text) {
  // Mirrors what Tokenize treats specially: an empty text, a leading # or quote, blanks, quotes
  // and backslashes call for quoting. For example, a b\c is written as "a b\\c", while a#b stays
  // plain.
  bool plain = !text.empty() && text[0] != '#' && text[0] != '"';
  for (const char c : text)
    if (c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\\') plain = false;
  if (plain) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace pieces
