// The history of one assignment, checked through any application server: in-process, through
// the daemon, on SQLite and on PostgreSQL.
#pragma once

#include <appserver/AppServer.h>

#include <QDateTime>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace history_scenario {

inline const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
inline const QString kMain = QStringLiteral("DtsPRlEmtal");
inline const QString kHistory = QStringLiteral("DtsPHistorial");

inline appserver::Params keyParams(const QVariantMap& row) {
    appserver::Params params;
    for (const char* column : {"COD_EMPR", "COD_EMPL", "COD_PREN"})
        params.append({QString::fromLatin1(column), row.value(QString::fromLatin1(column))});
    return params;
}

// The history of the assignment with `row`'s key, one line per row, newest first:
// "operation column old -> new by user", null shown as "-".
inline QStringList historyLines(appserver::AppServer& server, const QVariantMap& row) {
    const appserver::ResultSet history = server.open(kServer, kHistory, {}, keyParams(row));
    QStringList lines;
    auto text = [](const QVariant& value) { return value.isNull() ? u"-"_qs : value.toString(); };
    for (const appserver::Row& entry : history.rows)
        lines << QStringLiteral("%1 %2 %3 -> %4 by %5")
                     .arg(entry.value(2).toString(), entry.value(3).toString(),
                          text(entry.value(4)), text(entry.value(5)), entry.value(1).toString());
    return lines;
}

// The times of the history's rows, newest first.
inline QList<QDateTime> historyTimes(appserver::AppServer& server, const QVariantMap& row) {
    QList<QDateTime> times;
    for (const appserver::Row& entry : server.open(kServer, kHistory, {}, keyParams(row)).rows)
        times << entry.value(0).toDateTime();
    return times;
}

// An assignment of company 1 that is not stored yet, with the first size of its garment, and
// another size of that garment.
struct FreeAssignment {
    QVariantMap row;
    QString otherSize;
};

inline FreeAssignment freeAssignment(appserver::AppServer& server) {
    const appserver::ResultSet free =
        server.open(kServer, QStringLiteral("DtsPGeneral"),
                    QStringLiteral("SELECT E.COD_EMPL, T.COD_PREN, T.COD_TALL, U.COD_TALL "
                                   "FROM RL_EMPLE E, BI_PRTAL T, BI_PRTAL U "
                                   "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND U.COD_EMPR = 1 "
                                   "AND U.COD_PREN = T.COD_PREN AND U.COD_TALL > T.COD_TALL "
                                   "AND NOT EXISTS (SELECT 1 FROM RL_EMTAL R WHERE R.COD_EMPR = 1 "
                                   "AND R.COD_EMPL = E.COD_EMPL AND R.COD_PREN = T.COD_PREN) "
                                   "ORDER BY 1, 2, 3, 4 LIMIT 1"),
                    {});
    EXPECT_EQ(free.rows.size(), 1);
    const appserver::Row codes = free.rows.value(0);
    return {{{QStringLiteral("ACT_USUA"), QStringLiteral("ESCRITO")},
             {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
             {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
             {QStringLiteral("COD_EMPL"), codes.value(0)},
             {QStringLiteral("COD_PREN"), codes.value(1)},
             {QStringLiteral("COD_TALL"), codes.value(2).toString().trimmed()},
             {QStringLiteral("CAS_CONT"), QVariant()}},
            codes.value(3).toString().trimmed()};
}

// Inserts an assignment of company 1, changes its size and deletes it through `server`, then
// expects every step in the history under `user`, newest first, at the stored times; the user
// code the client sends is replaced by the session's. Returns the key of the deleted assignment.
inline QVariantMap expectHistoryOfInsertChangeDelete(appserver::AppServer& server,
                                                     const QString& user) {
    const auto [row, otherSize] = freeAssignment(server);
    const QString applicant =
        QString::number(row.value(QStringLiteral("COD_EMPL")).toDouble(), 'f', 0);
    const QString garment =
        QString::number(row.value(QStringLiteral("COD_PREN")).toDouble(), 'f', 0);
    const QString size = row.value(QStringLiteral("COD_TALL")).toString();
    using appserver::ChangeKind;
    const QVariantMap inserted = server.apply(kServer, kMain, {ChangeKind::Insert, {}, row});
    QVariantMap changed = inserted;
    changed.insert(QStringLiteral("COD_TALL"), otherSize);
    changed.insert(QStringLiteral("ACT_ESTA"), QStringLiteral("M"));
    const QVariantMap updated =
        server.apply(kServer, kMain, {ChangeKind::Update, inserted, changed});
    server.apply(kServer, kMain, {ChangeKind::Delete, updated, {}});

    const QString by = QStringLiteral(" by ") + user;
    EXPECT_EQ(historyLines(server, row), (QStringList{
                                             u"D COD_TALL "_qs + otherSize + u" -> -"_qs + by,
                                             u"D COD_PREN "_qs + garment + u" -> -"_qs + by,
                                             u"D COD_EMPL "_qs + applicant + u" -> -"_qs + by,
                                             u"D COD_EMPR 1 -> -"_qs + by,
                                             u"D ACT_ESTA M -> -"_qs + by,
                                             u"D ACT_USUA "_qs + user + u" -> -"_qs + by,
                                             u"U COD_TALL "_qs + size + u" -> "_qs + otherSize + by,
                                             u"U ACT_ESTA A -> M"_qs + by,
                                             u"I COD_TALL - -> "_qs + size + by,
                                             u"I COD_PREN - -> "_qs + garment + by,
                                             u"I COD_EMPL - -> "_qs + applicant + by,
                                             u"I COD_EMPR - -> 1"_qs + by,
                                             u"I ACT_ESTA - -> A"_qs + by,
                                             u"I ACT_USUA - -> "_qs + user + by,
                                         }));
    const QList<QDateTime> times = historyTimes(server, row);
    if (times.size() == 14) {
        EXPECT_GE(times.first(), updated.value(QStringLiteral("ACT_HORA")).toDateTime());
        EXPECT_EQ(times.at(6), updated.value(QStringLiteral("ACT_HORA")).toDateTime());
        EXPECT_EQ(times.last(), inserted.value(QStringLiteral("ACT_HORA")).toDateTime());
    }
    return row;
}

// Runs the insert, change and delete through `writer`, signed on as `user` with company 1
// among its companies, then expects `outsider`, signed on without company 1, to read none of
// the history and `writer` still to read all of it.
inline void expectHistoryForTheSessionsCompaniesOnly(appserver::AppServer& writer,
                                                     const QString& user,
                                                     appserver::AppServer& outsider) {
    const QVariantMap deleted = expectHistoryOfInsertChangeDelete(writer, user);
    EXPECT_TRUE(historyLines(outsider, deleted).isEmpty());
    EXPECT_EQ(historyLines(writer, deleted).size(), 14);
}

// With `failHistory` making every write of a history row fail, an insert, a change and a delete
// through `server` (signed on with company 1) each fail and leave the stored rows, as
// `snapshot` shows them, as they were: no change is kept without its history.
inline void expectNoChangeKeptWithoutItsHistory(appserver::AppServer& server,
                                                const std::function<void()>& failHistory,
                                                const std::function<QString()>& snapshot) {
    const appserver::ResultSet first = server.open(
        kServer, kMain,
        QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY COD_EMPL, COD_PREN "
                       "LIMIT 1"),
        {});
    ASSERT_EQ(first.rows.size(), 1);
    QVariantMap stored;
    for (qsizetype i = 0; i < first.columns.size(); ++i)
        stored.insert(first.columns.at(i).name, first.rows.first().value(i));
    const QVariantMap fresh = freeAssignment(server).row;
    failHistory();
    using appserver::ChangeKind;
    const struct {
        const char* what;
        appserver::RowChange change;
    } cases[] = {
        {"insert", {ChangeKind::Insert, {}, fresh}},
        {"update", {ChangeKind::Update, stored, {{QStringLiteral("CAS_CONT"), 77}}}},
        {"delete", {ChangeKind::Delete, stored, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = snapshot();
        EXPECT_THROW(server.apply(kServer, kMain, c.change), appserver::Error);
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace history_scenario
