#include "app/script.h"

#include <charconv>
#include <cmath>

#include "engine/core/reflect.h"
#include "engine/data/dump.h"
#include "engine/input/input.h"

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
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

template <class T>
bool ParseInteger(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

std::string Shown(const std::string& text) {
  return "\"" + text + "\"";
}

struct Parser {
  const std::vector<std::string>& args;
  std::string error;

  bool Count(std::size_t min, std::size_t max, const char* usage) {
    const std::size_t n = args.size() - 1;
    if (n >= min && n <= max) return true;
    error = std::string("usage: ") + usage;
    return false;
  }
  bool Number(std::size_t i, double min, double max, bool minOpen, const char* what, double& out) {
    if (!ParseDouble(args[i], out) || out < min || out > max || (minOpen && out == min)) {
      error = args[0] + ": expected " + what + ", found " + Shown(args[i]);
      return false;
    }
    return true;
  }
  bool Integer(std::size_t i, std::int64_t min, std::int64_t max, const char* what,
               std::int64_t& out) {
    if (!ParseInteger(args[i], out) || out < min || out > max) {
      error = args[0] + ": expected " + what + ", found " + Shown(args[i]);
      return false;
    }
    return true;
  }
  bool Path(std::size_t i, std::vector<std::string>& out) {
    const std::string& p = args[i];
    if (p.empty()) {
      error = args[0] + ": expected an object's path, found an empty argument";
      return false;
    }
    if (p.rfind("type:", 0) == 0 && !ComponentRegistry::Find(p.substr(5))) {
      error = args[0] + ": unknown component type " + Shown(p.substr(5)) + " in " + Shown(p);
      return false;
    }
    out.push_back(p);
    return true;
  }
};

const char* const kCommands =
    "seed, dt, screen, prefs, start, load, frames, wait, tap, press, drag, release, pointer, "
    "key, click, call, dump, stats, bot";

bool ParseCommand(const std::vector<std::string>& args, SimCommand& cmd, std::string& error) {
  Parser p{args, {}};
  const std::string& verb = args[0];
  bool ok = false;
  if (verb == "seed") {
    cmd.op = SimOp::Seed;
    ok = p.Count(1, 1, "seed N");
    if (ok && !ParseInteger(args[1], cmd.seed)) {
      p.error = "seed: expected a whole number 0..18446744073709551615, found " + Shown(args[1]);
      ok = false;
    }
  } else if (verb == "dt") {
    cmd.op = SimOp::Dt;
    ok = p.Count(1, 1, "dt SECONDS") &&
         p.Number(1, 0.0, 10.0, true, "a frame duration in seconds, more than 0 and at most 10",
                  cmd.number);
  } else if (verb == "screen") {
    cmd.op = SimOp::Screen;
    double w = 0, h = 0;
    ok = p.Count(2, 2, "screen W H") &&
         p.Number(1, 1.0, 100000.0, false, "a width in pixels, 1..100000", w) &&
         p.Number(2, 1.0, 100000.0, false, "a height in pixels, 1..100000", h);
    cmd.x = static_cast<float>(w);
    cmd.y = static_cast<float>(h);
  } else if (verb == "prefs") {
    const char* usage = "prefs clear | prefs set KEY N | prefs delete KEY";
    ok = p.Count(1, 3, usage);
    if (ok && args[1] == "clear" && args.size() == 2) {
      cmd.op = SimOp::PrefsClear;
    } else if (ok && args[1] == "set" && args.size() == 4) {
      cmd.op = SimOp::PrefsSet;
      cmd.name = args[2];
      ok = p.Integer(3, INT32_MIN, INT32_MAX, "a whole number that fits 32 bits", cmd.integer);
    } else if (ok && args[1] == "delete" && args.size() == 3) {
      cmd.op = SimOp::PrefsDelete;
      cmd.name = args[2];
    } else if (ok) {
      p.error = std::string("usage: ") + usage;
      ok = false;
    }
  } else if (verb == "start") {
    cmd.op = SimOp::Start;
    ok = p.Count(0, 0, "start");
  } else if (verb == "load") {
    cmd.op = SimOp::Load;
    ok = p.Count(1, 1, "load INDEX") &&
         p.Integer(1, 0, INT32_MAX, "a scene index (0 or more)", cmd.integer);
  } else if (verb == "frames") {
    cmd.op = SimOp::Frames;
    ok = p.Count(1, 1, "frames N") &&
         p.Integer(1, 0, kMaxSimFrames, "a number of frames 0..10000000", cmd.integer);
  } else if (verb == "wait") {
    cmd.op = SimOp::Wait;
    ok = p.Count(1, 1, "wait SECONDS") &&
         p.Number(1, 0.0, 1e6, false, "a number of seconds 0..1000000", cmd.number);
  } else if (verb == "tap" || verb == "press" || verb == "click") {
    cmd.op = verb == "tap" ? SimOp::Tap : verb == "press" ? SimOp::Press : SimOp::Click;
    ok = p.Count(1, 1,
                 verb == "tap"     ? "tap PATH"
                 : verb == "press" ? "press PATH"
                                   : "click PATH") &&
         p.Path(1, cmd.paths);
  } else if (verb == "drag") {
    cmd.op = SimOp::Drag;
    ok = p.Count(1, 1000, "drag PATH...");
    for (std::size_t i = 1; ok && i < args.size(); ++i) ok = p.Path(i, cmd.paths);
  } else if (verb == "release") {
    cmd.op = SimOp::Release;
    ok = p.Count(0, 0, "release");
  } else if (verb == "pointer") {
    const char* usage = "pointer down|move|up|tap X Y";
    ok = p.Count(3, 3, usage);
    if (ok) {
      const std::string& how = args[1];
      if (how == "down")
        cmd.op = SimOp::PointerDown;
      else if (how == "move")
        cmd.op = SimOp::PointerMove;
      else if (how == "up")
        cmd.op = SimOp::PointerUp;
      else if (how == "tap")
        cmd.op = SimOp::PointerTap;
      else {
        p.error = std::string("usage: ") + usage;
        ok = false;
      }
    }
    double x = 0, y = 0;
    ok = ok && p.Number(2, -1e6, 1e6, false, "a screen x in pixels", x) &&
         p.Number(3, -1e6, 1e6, false, "a screen y in pixels", y);
    cmd.x = static_cast<float>(x);
    cmd.y = static_cast<float>(y);
  } else if (verb == "key") {
    cmd.op = SimOp::Key;
    ok = p.Count(1, 1, "key NAME");
    if (ok && !KeyFromName(args[1])) {
      p.error = "key: unknown key " + Shown(args[1]) +
                " (keys: Space, Enter, Escape, Backspace, Tab, Left, Right, Up, Down, A..Z, 0..9)";
      ok = false;
    }
    if (ok) cmd.name = args[1];
  } else if (verb == "call") {
    cmd.op = SimOp::Call;
    ok = p.Count(3, 3, "call PATH COMPONENT OPERATION") && p.Path(1, cmd.paths);
    if (ok) {
      cmd.name = args[2];
      cmd.operation = args[3];
      const ComponentType* type = ComponentRegistry::Find(cmd.name);
      if (!type) {
        p.error = "call: unknown component type " + Shown(cmd.name);
        ok = false;
      } else if (!type->FindOperation(cmd.operation)) {
        std::string known;
        for (const OperationInfo& o : type->operations)
          known += (known.empty() ? "" : ", ") + o.name;
        p.error = "call: " + cmd.name + " has no operation " + Shown(cmd.operation) +
                  " (its operations: " + (known.empty() ? "none" : known) + ")";
        ok = false;
      }
    }
  } else if (verb == "dump") {
    cmd.op = SimOp::Dump;
    ok = p.Count(1, 1000, "dump PATH [COMPONENT.FIELD...]") && p.Path(1, cmd.paths);
    for (std::size_t i = 2; ok && i < args.size(); ++i) {
      std::string why;
      if (!CheckDumpSelector(args[i], why)) {
        p.error = "dump: " + why;
        ok = false;
      }
      cmd.selectors.push_back(args[i]);
    }
  } else if (verb == "stats") {
    cmd.op = SimOp::Stats;
    ok = p.Count(0, 0, "stats");
  } else if (verb == "bot") {
    cmd.op = SimOp::Bot;
    ok = p.Count(2, 2, "bot SEED FRAMES") &&
         p.Integer(2, 0, kMaxSimFrames, "a number of frames 0..10000000", cmd.integer);
    if (ok && !ParseInteger(args[1], cmd.seed)) {
      p.error = "bot: expected a seed 0..18446744073709551615, found " + Shown(args[1]);
      ok = false;
    }
  } else {
    p.error = "unknown command " + Shown(verb) + " (commands: " + kCommands + ")";
  }
  error = p.error;
  return ok;
}

}  // namespace

bool ParseScript(std::string_view text, std::string_view name, SimScript& out, std::string& error) {
  RegisterEngineComponents();  // the engine's own types are always there to be named
  out.name = std::string(name);
  out.commands.clear();
  int lineNumber = 0;
  std::size_t pos = 0;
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
    if (!why.empty()) {
      error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string QuoteArgument(std::string_view text) {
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
