// A post refused because another user changed the record first, seen by a client dataset of any
// application server: in-process or through the daemon, on SQLite or PostgreSQL.
#pragma once

#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/core/data/RecordConflict.h"

#include <gtest/gtest.h>

namespace conflict_scenario {

inline const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
inline const QString kMain = QStringLiteral("DtsPRlEmtal");
inline const QString kFirst =
    QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY COD_EMPL, COD_PREN");

// The first assignment of company 1 as `server` reads it.
inline QVariantMap firstAssignment(appserver::AppServer& server) {
    const appserver::ResultSet result = server.open(kServer, kMain, kFirst + u" LIMIT 1"_qs, {});
    QVariantMap row;
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        row.insert(result.columns[i].name, result.rows.value(0).value(i));
    return row;
}

// A client dataset on `mine` edits the first assignment while `theirs`, signed on as
// `theirUser`, changes it: the post is refused as a conflict keeping the typed value, the
// conflict names their change and user, and the edit based on the stored record posts.
inline void expectConflictSeenAndResolved(std::shared_ptr<appserver::AppServer> mine,
                                          appserver::AppServer& theirs, const QString& theirUser) {
    host::registerServerFactory(QStringLiteral("conflicto"), [mine] { return mine; });
    const QString protocol = gStProtocolo;
    gStProtocolo = QStringLiteral("conflicto");
    host::SDCOMConnection connection;
    connection.SetServerName(kServer);
    host::SClientDataSet assignments;
    assignments.SetRemoteServer(&connection);
    assignments.SetProviderName(kMain);
    assignments.SetSMainTable(QStringLiteral("RL_EMTAL"));
    assignments.SetCommandText(kFirst);
    assignments.Open();
    assignments.Edit();
    assignments.FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(5);

    const QVariantMap read = firstAssignment(theirs);
    QVariantMap changed = read;
    changed.insert(QStringLiteral("CAS_CONT"), read.value(QStringLiteral("CAS_CONT")).toInt() + 9);
    theirs.apply(kServer, kMain, {appserver::ChangeKind::Update, read, changed});

    EXPECT_THROW(assignments.Post(), host::EConflictError);
    EXPECT_EQ(assignments.State(), host::dsEdit);
    EXPECT_EQ(assignments.FieldByName(QStringLiteral("CAS_CONT"))->AsInteger(), 5);
    const host::RecordConflict conflict = host::ReadRecordConflict(
        assignments,
        {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("COD_PREN")});
    EXPECT_EQ(conflict.changedBy, theirUser);
    EXPECT_EQ(conflict.now.value(QStringLiteral("CAS_CONT")),
              changed.value(QStringLiteral("CAS_CONT")));
    EXPECT_EQ(conflict.read.value(QStringLiteral("CAS_CONT")),
              read.value(QStringLiteral("CAS_CONT")));
    EXPECT_EQ(conflict.mine.value(QStringLiteral("CAS_CONT")), 5);
    EXPECT_TRUE(conflict.changedColumns.contains(QStringLiteral("CAS_CONT")));
    EXPECT_FALSE(conflict.changedColumns.contains(QStringLiteral("COD_EMPL")));

    assignments.RebaseEdit(conflict.now);
    assignments.Post();
    EXPECT_EQ(firstAssignment(theirs).value(QStringLiteral("CAS_CONT")), 5);
    gStProtocolo = protocol;
}

} // namespace conflict_scenario
