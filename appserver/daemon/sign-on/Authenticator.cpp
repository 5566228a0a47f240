/*
 * Turns a sign-on into an identity, or throws the reason for refusing it. The password check comes
 * before any answer about the account.
 */
#include "sign-on/Authenticator.h"

#include "sign-on/Passwords.h"

#include <QUuid>

#include <atomic>

namespace appserver::daemon {

Authenticator::Authenticator(std::unique_ptr<UserDirectory> users)
    : users_(std::move(users)), decoyHash_(passwords::hash(QUuid::createUuid().toString())) {}

Identity Authenticator::signOn(const SignOn& credentials) {
    const std::optional<UserRecord> user = users_->find(credentials.user);
    // Runs before the test for a missing user: the decoy is a real hash, of a random UUID, so that
    // an unknown code costs a full verification too.
    const bool matches = passwords::verify(user ? user->hash : decoyHash_, credentials.password);
    if (!user || !matches)
        throw Error(Error::Kind::Auth, QStringLiteral("Usuario o contraseña incorrectos."));
    if (user->disabled)
        throw Error(Error::Kind::Auth,
                    QStringLiteral("El usuario %1 está desactivado; pida al administrador que lo "
                                   "active.")
                        .arg(user->code));
    if (!user->companies.contains(credentials.company))
        throw Error(Error::Kind::Auth,
                    QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                        .arg(user->code)
                        .arg(credentials.company));
    // Shared by every Authenticator and atomic, so that each successful sign-on in the process
    // gets its own number, starting at 1.
    static std::atomic<quint64> signedOn{0};
    return {user->code, user->type, user->companies, false, ++signedOn};
}

} // namespace appserver::daemon
