// The server object of the applicants' garment sizes, "QRlEmtal.QRlEmtalDmr".
#pragma once

#include "ServerObject.h"

#include <appserver/ServingServer.h>

namespace appserver {

// Its providers write and read the history under `caller`, which outlives the object.
std::unique_ptr<ServerObject> makeRlEmtalServer(const Caller& caller);

} // namespace appserver
