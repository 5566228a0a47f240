// Where the daemon keeps its users: password hash, user type, the companies of each and whether
// it may sign on.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace appserver::daemon {

struct UserRecord {
    QString code; // as stored: upper case, or as an older version stored it
    QString hash; // argon2id string; empty in a listing
    QString type;
    QList<int> companies;
    bool disabled = false; // refused at sign-on; its open sessions end

    bool operator==(const UserRecord&) const = default;
};

// What to change of a user; what is not set stays as it is.
struct UserChange {
    std::optional<QString> hash;
    std::optional<QString> type;
    std::optional<QList<int>> companies;
    std::optional<bool> disabled;
};

// Every method finds a user by its code without regard to case; where several users differ
// only in case, by the code as given, else by the code in upper case.
class UserDirectory {
public:
    virtual ~UserDirectory() = default;

    virtual std::optional<UserRecord> find(const QString& code) = 0;
    // Every user, by code, without their hashes.
    virtual QList<UserRecord> all() = 0;
    // Creates the user, its code in upper case, or replaces its hash, type and companies, all
    // at once; a disabled user stays disabled. Returns whether the user is new. Throws
    // Error(NotFound) for a company that does not exist.
    virtual bool save(const UserRecord& user) = 0;
    // Applies `change` to the user, all at once; the user as it is then, or nothing when there
    // is no such user. Throws Error(NotFound) for a company that does not exist.
    virtual std::optional<UserRecord> change(const QString& code, const UserChange& change) = 0;
    // Removes the user and its companies; its stored code, or nothing when there is no such
    // user. What it did stays in the history.
    virtual std::optional<QString> remove(const QString& code) = 0;
};

} // namespace appserver::daemon
