/*
 * Hashes and verifies passwords with libsodium, which both functions start first.
 */
#include "sign-on/Passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace appserver::daemon::passwords {
namespace {

void startSodium() {
    // Initialised once, even with several threads calling; a failed start is remembered, so each
    // later call throws too.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw std::runtime_error("libsodium could not be initialised");
}

// The password as UTF-8, wiped when it goes out of scope.
class Secret {
public:
    explicit Secret(const QString& text) : bytes_(text.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes_.data(), size_t(bytes_.size())); }
    // A copy would share the QByteArray's buffer, and data() in the destructor would then detach
    // and wipe the new buffer instead of the shared one.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* data() const { return bytes_.constData(); }
    unsigned long long size() const { return bytes_.size(); }

private:
    QByteArray bytes_;
};

} // namespace

QString hash(const QString& password) {
    startSodium();
    const Secret secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return QString::fromLatin1(out);
}

bool verify(const QString& hash, const QString& password) {
    startSodium();
    const Secret secret(password);
    const QByteArray stored = hash.toLatin1();
    // The salt and the cost limits are read from the stored string, so hashes made under other
    // limits still verify.
    return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

} // namespace appserver::daemon::passwords
