// The game shell's runtime part in the module list (game/modules.h).
#include "game/module.h"
#include "game/shell/register_shell.h"

namespace pieces::shell {

const GameModule kModule{"shell", RegisterShellComponents};

}  // namespace pieces::shell
