// Where the daemon keeps its users: password hash, user type and the companies of each.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace appserver::daemon {

struct UserRecord {
    QString code;
    QString hash; // argon2id string
    QString type;
    QList<int> companies;
};

class UserDirectory {
public:
    virtual ~UserDirectory() = default;

    virtual std::optional<UserRecord> find(const QString& code) = 0;
    // Creates the user or replaces its hash, type and companies, all at once; returns whether
    // the user is new. Throws Error(NotFound) for a company that does not exist.
    virtual bool save(const UserRecord& user) = 0;
};

} // namespace appserver::daemon
