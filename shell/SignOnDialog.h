// The dialog that asks for the user and the password of a sign-on to a network server.
#pragma once

#include <QString>

namespace shell {

// Asks through the host's dialog sink for the user (prefilled with `user`) and the password;
// `refusal`, when not empty, says why the last ones were not accepted. Returns false when the
// user cancels; otherwise `user` and `password` hold what was typed.
bool askCredentials(QString& user, QString& password, const QString& refusal);

} // namespace shell
