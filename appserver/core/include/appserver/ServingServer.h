// An application server that serves its sessions' requests, told whom each request runs for.
#pragma once

#include <appserver/AppServer.h>

namespace appserver {

// Who a request runs for, as the sign-on fixed it: the user the history records and the
// companies whose history the user may read.
struct Caller {
    QString user;
    QList<int> companies;
};

class ServingServer : public AppServer {
public:
    // The caller of the requests that follow, until set again or until the next sign-on.
    virtual void setCaller(const Caller& caller) = 0;
};

} // namespace appserver
