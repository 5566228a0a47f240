// The server object of the applicants' garment sizes, "QRlEmtal.QRlEmtalDmr".
#pragma once

#include "ServerObject.h"

namespace appserver {

std::unique_ptr<ServerObject> makeRlEmtalServer();

} // namespace appserver
