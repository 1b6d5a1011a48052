// Where the player's preferences live on a desktop: prefs.txt in the user's data folder,
// $XDG_DATA_HOME/pieces, else ~/.local/share/pieces.
#pragma once

#include <memory>
#include <string>

#include "engine/prefs/prefs.h"

namespace pieces::native {

// The folder, whether or not it exists yet; "" when neither variable gives one.
std::string UserDataDir();
// The store in that folder, creating the folder. Without a home folder, prefs.txt in the
// working folder (with a warning).
std::unique_ptr<FilePrefs> OpenUserPrefs();

}  // namespace pieces::native
