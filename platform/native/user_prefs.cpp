/*
 * Finds the user's data folder from the environment and opens the preferences file there, falling
 * back to the working folder.
 */
#include "platform/native/user_prefs.h"

#include <cstdlib>
#include <filesystem>

#include "engine/log/log.h"

namespace pieces::native {

std::string UserDataDir() {
  namespace fs = std::filesystem;
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty variable counts as unset, here and for HOME below.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "pieces").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "share" / "pieces").string();
  return {};
}

std::unique_ptr<FilePrefs> OpenUserPrefs() {
  namespace fs = std::filesystem;
  const std::string dir = UserDataDir();
  if (dir.empty()) {
    Log::Warning("No home folder: preferences are kept in prefs.txt in the working folder");
    return std::make_unique<FilePrefs>("prefs.txt");
  }
  // With an error code, create_directories reports failure without throwing. The store is still
  // returned then, so the caller gets one either way.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) Log::Warning("The folder \"" + dir + "\" cannot be made: " + ec.message());
  return std::make_unique<FilePrefs>((fs::path(dir) / "prefs.txt").string());
}

}  // namespace pieces::native
