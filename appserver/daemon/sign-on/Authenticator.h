// Checks a sign-on against the users of the database: password hash and company.
#pragma once

#include "sign-on/UserDirectory.h"

#include <appserver/SessionServer.h>

#include <memory>

namespace appserver::daemon {

class Authenticator {
public:
    explicit Authenticator(std::unique_ptr<UserDirectory> users);

    // Throws Error(Auth): an unknown user and a wrong password get the same message and take
    // the same time, so that nobody learns which user codes exist; a disabled user and a company
    // the user may not use get their own messages, but only once the password is right. The
    // identity holds the user's code, type and companies as stored, whatever the sign-on said.
    Identity signOn(const SignOn& credentials);

private:
    std::unique_ptr<UserDirectory> users_;
    QString decoyHash_; // checked for unknown users
};

} // namespace appserver::daemon
