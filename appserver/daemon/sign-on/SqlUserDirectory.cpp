/*
 * Reads and changes users through SQL, leaving the connection and the transactions to the derived
 * class's rows(), begin(), commit() and rollback(). A given code is first resolved to the code as
 * stored, and the statements that follow use that one. Writes run inside inTransaction(), so that
 * a user and its companies change together or not at all. The disabled state has no column of its
 * own: it travels as a mark in front of the hash.
 */
#include "sign-on/SqlUserDirectory.h"

#include <appserver/AppServer.h>

namespace appserver::daemon {
namespace {

// Before the hash of a user who may not sign on, as passwd(5) marks a locked account: no
// password matches it, whichever program reads it.
constexpr QChar disabledMark = u'!';

// The hash survives behind the mark, so enabling the user again restores the old password: "abc"
// is stored as "!abc", and find() takes the mark off.
QString storedHash(const QString& hash, bool disabled) {
    return disabled ? disabledMark + hash : hash;
}

} // namespace

// The work must return a value, which is kept until the commit is through. A failing commit also
// ends in the rollback, and the caller gets the original exception.
template <typename Work> auto SqlUserDirectory::inTransaction(Work work) {
    begin();
    try {
        auto result = work();
        commit();
        return result;
    } catch (...) {
        rollback();
        throw;
    }
}

// Codes that differ only in case name one user, unless several such users exist, as an older
// version could store them: then only the code as given, or in upper case, names one.
std::optional<QString> SqlUserDirectory::storedCode(const QString& code) {
    // For "ana" this tries "ana", then "ANA"; the whole table is read only when neither exists.
    for (const QString& exact : {code, code.toUpper()})
        if (!rows("SELECT 1 FROM GN_USUAR WHERE COD_USUA = $1", {exact}).isEmpty())
            return exact;
    std::optional<QString> match;
    for (const QStringList& row : rows("SELECT COD_USUA FROM GN_USUAR", {})) {
        if (row.value(0).compare(code, Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the code ambiguous: with "Ana" and "aNa" stored, "ana" names
        // nobody.
        if (match)
            return std::nullopt;
        match = row.value(0);
    }
    return match;
}

std::optional<UserRecord> SqlUserDirectory::find(const QString& code) {
    const std::optional<QString> stored = storedCode(code);
    if (!stored)
        return std::nullopt;
    const QList<QStringList> user =
        rows("SELECT HASH, TIP_USUA FROM GN_USUAR WHERE COD_USUA = $1", {*stored});
    // Outside a transaction, the user may have been removed since storedCode() found it.
    if (user.isEmpty())
        return std::nullopt;
    const QString hash = user[0].value(0);
    const bool disabled = hash.startsWith(disabledMark);
    UserRecord record{*stored, disabled ? hash.mid(1) : hash, user[0].value(1), {}, disabled};
    for (const QStringList& company :
         rows("SELECT COD_EMPR FROM GN_USEMP WHERE COD_USUA = $1 ORDER BY COD_EMPR", {*stored}))
        record.companies.append(company.value(0).toInt());
    return record;
}

QList<UserRecord> SqlUserDirectory::all() {
    QList<UserRecord> users;
    for (const QStringList& row :
         rows("SELECT u.COD_USUA, u.TIP_USUA, CASE WHEN u.HASH LIKE '!%' THEN 1 ELSE 0 END, "
              "e.COD_EMPR FROM GN_USUAR u LEFT JOIN GN_USEMP e ON e.COD_USUA = u.COD_USUA "
              "ORDER BY u.COD_USUA, e.COD_EMPR",
              {})) {
        // The order by code keeps a user's rows together, so a new code starts a new record: two
        // rows for one user with companies 1 and 2 become one record with both. The hash is left
        // empty in this list.
        if (users.isEmpty() || users.last().code != row.value(0))
            users.append({row.value(0), {}, row.value(1), {}, row.value(2) == QLatin1String("1")});
        // The left join gives a user without companies one row with a null company, which arrives
        // as empty text.
        if (!row.value(3).isEmpty())
            users.last().companies.append(row.value(3).toInt());
    }
    return users;
}

void SqlUserDirectory::requireCompanies(const QList<int>& companies) {
    for (const int company : companies)
        if (rows("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = $1", {company}).isEmpty())
            throw Error(Error::Kind::NotFound,
                        QStringLiteral("La empresa %1 no existe.").arg(company));
}

// Must run inside a transaction, because it writes before it has checked the companies. Fields
// absent from the change keep their stored values, while a given company list replaces the old one
// whole, so an empty list removes them all.
std::optional<UserRecord> SqlUserDirectory::changeFound(const QString& code,
                                                        const UserChange& change) {
    std::optional<UserRecord> user = find(code);
    if (!user)
        return std::nullopt;
    user->hash = change.hash.value_or(user->hash);
    user->type = change.type.value_or(user->type);
    user->disabled = change.disabled.value_or(user->disabled);
    // find() took the mark off the hash, so storedHash() puts it back; otherwise a change of type
    // alone would enable a disabled user.
    rows("UPDATE GN_USUAR SET HASH = $2, TIP_USUA = $3 WHERE COD_USUA = $1",
         {user->code, storedHash(user->hash, user->disabled), user->type});
    if (change.companies) {
        // Throws for an unknown company, and the rollback then undoes the update above as well.
        requireCompanies(*change.companies);
        user->companies = *change.companies;
        rows("DELETE FROM GN_USEMP WHERE COD_USUA = $1", {user->code});
        for (const int company : user->companies)
            rows("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ($1, $2)",
                 {user->code, company});
    }
    return user;
}

// True when the user was created, false when an existing one was replaced.
bool SqlUserDirectory::save(const UserRecord& user) {
    return inTransaction([&] {
        // No disabled state is passed on, so replacing a disabled user leaves it disabled.
        const UserChange replaced{user.hash, user.type, user.companies, std::nullopt};
        if (changeFound(user.code, replaced))
            return false;
        // New codes are stored in upper case, where storedCode() finds them however they are
        // typed.
        const QString code = user.code.toUpper();
        rows("INSERT INTO GN_USUAR (COD_USUA, HASH, TIP_USUA) VALUES ($1, $2, $3)",
             {code, user.hash, user.type});
        // Finds the row just inserted, in the same transaction, and adds its companies with the
        // same check as for a change.
        changeFound(code, {std::nullopt, std::nullopt, user.companies, std::nullopt});
        return true;
    });
}

std::optional<UserRecord> SqlUserDirectory::change(const QString& code, const UserChange& change) {
    return inTransaction([&] { return changeFound(code, change); });
}

// Returns the code as stored, or nothing when no user matched and nothing was deleted.
std::optional<QString> SqlUserDirectory::remove(const QString& code) {
    return inTransaction([&]() -> std::optional<QString> {
        const std::optional<QString> stored = storedCode(code);
        if (stored) {
            rows("DELETE FROM GN_USEMP WHERE COD_USUA = $1", {*stored});
            rows("DELETE FROM GN_USUAR WHERE COD_USUA = $1", {*stored});
        }
        return stored;
    });
}

} // namespace appserver::daemon
