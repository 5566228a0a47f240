// Password hashes: argon2id strings as libsodium writes them (crypto_pwhash_str).
#pragma once

#include <QString>

namespace appserver::daemon::passwords {

// A new hash of `password`, with a random salt. Throws std::runtime_error when libsodium
// cannot start or lacks memory.
QString hash(const QString& password);

// Whether `password` is the one `hash` was made from; false for a malformed hash.
bool verify(const QString& hash, const QString& password);

} // namespace appserver::daemon::passwords
