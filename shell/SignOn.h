// Signs the user on before a module is loaded: fills the host's sign-on globals.
#pragma once

#include "Options.h"

namespace shell {

// Fills gStCodiUsua, gStPassUsua, gStCodiEmpr, gStTipoUsuario and the application's Tag;
// throws host::Exception when the sign-on is refused. Signing on to a network server without
// a password asks for user and password, and again after a refusal, three times at most;
// cancelling raises EAbort.
void signOn(const Options& options);

} // namespace shell
