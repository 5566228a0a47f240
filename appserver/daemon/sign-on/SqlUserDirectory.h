// The users in GN_USUAR and GN_USEMP: the statements and the logic every engine shares.
#pragma once

#include "sign-on/UserDirectory.h"

#include <QStringList>
#include <QVariantList>

namespace appserver::daemon {

class SqlUserDirectory : public UserDirectory {
public:
    std::optional<UserRecord> find(const QString& code) final;
    QList<UserRecord> all() final;
    bool save(const UserRecord& user) final;
    std::optional<UserRecord> change(const QString& code, const UserChange& change) final;
    std::optional<QString> remove(const QString& code) final;

protected:
    // Runs `sql`, whose $1, $2, ... take `values` (texts and integers) in order; the rows it
    // returns, every value as text. Throws Error(Database).
    virtual QList<QStringList> rows(const char* sql, const QVariantList& values) = 0;
    // A transaction that keeps other writers of the users away until it ends.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

private:
    std::optional<QString> storedCode(const QString& code);
    std::optional<UserRecord> changeFound(const QString& code, const UserChange& change);
    void requireCompanies(const QList<int>& companies);
    template <typename Work> auto inTransaction(Work work);
};

} // namespace appserver::daemon
