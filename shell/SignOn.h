// Signs the user on before a module is loaded: fills the host's sign-on globals.
#pragma once

#include "Options.h"

namespace shell {

// Fills gStCodiUsua, gStPassUsua, gStCodiEmpr, gStTipoUsuario and the application's Tag;
// throws host::Exception when the sign-on is refused.
void signOn(const Options& options);

} // namespace shell
