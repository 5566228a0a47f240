/*
 * Reads and stores users in two tables, one row per user and one per company of a user. The SQL is
 * here; a subclass runs it through rows() and supplies the transaction that save() wraps around
 * its checks and writes.
 */
#include "SqlUserDirectory.h"

#include <appserver/AppServer.h>

namespace appserver::daemon {

std::optional<UserRecord> SqlUserDirectory::find(const QString& code) {
    const QList<QStringList> user =
        rows("SELECT HASH, TIP_USUA FROM GN_USUAR WHERE COD_USUA = $1", {code});
    if (user.isEmpty())
        return std::nullopt;
    UserRecord record{code, user[0].value(0), user[0].value(1), {}};
    for (const QStringList& company :
         rows("SELECT COD_EMPR FROM GN_USEMP WHERE COD_USUA = $1 ORDER BY COD_EMPR", {code}))
        record.companies.append(company.value(0).toInt());
    return record;
}

bool SqlUserDirectory::save(const UserRecord& user) {
    begin();
    try {
        for (const int company : user.companies)
            if (rows("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = $1", {company}).isEmpty())
                throw Error(Error::Kind::NotFound,
                            QStringLiteral("La empresa %1 no existe.").arg(company));
        // Asked before the upsert, after which the row would exist in either case.
        const bool created =
            rows("SELECT 1 FROM GN_USUAR WHERE COD_USUA = $1", {user.code}).isEmpty();
        rows("INSERT INTO GN_USUAR (COD_USUA, HASH, TIP_USUA) VALUES ($1, $2, $3) "
             "ON CONFLICT (COD_USUA) DO UPDATE SET HASH = excluded.HASH, "
             "TIP_USUA = excluded.TIP_USUA",
             {user.code, user.hash, user.type});
        // Replaces the whole set: with 1 and 3 stored and 3 and 4 given, 1 goes and 4 is added.
        rows("DELETE FROM GN_USEMP WHERE COD_USUA = $1", {user.code});
        for (const int company : user.companies)
            rows("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ($1, $2)", {user.code, company});
        commit();
        return created;
    } catch (...) {
        // Also reached when a company is missing or the commit fails. rollback() cannot throw, so
        // the caller gets the original error.
        rollback();
        throw;
    }
}

} // namespace appserver::daemon
