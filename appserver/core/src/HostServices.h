// What every server object offers the host itself: companies, general statements, program
// paths and notes.
#pragma once

#include "ServerObject.h"

namespace appserver {

// Providers "DtsPGnEmpre" and "DtsPGeneral"; methods "BuscarPathProgramaArreglo",
// "LeerNotas" and "GuardarNotas".
void addHostServices(ServerObject& object);

} // namespace appserver
