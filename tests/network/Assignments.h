// Test helper: a new assignment to insert through any application server.
#pragma once

#include <appserver/AppServer.h>

// A new assignment of company 1, stamped by ANA: an applicant and one of the sizes of a garment
// he has none of.
QVariantMap newAssignment(appserver::AppServer& server);
