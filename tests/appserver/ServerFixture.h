// Test fixture: a demo database in a temporary directory and a server opened on it.
#pragma once

#include "ServerChecks.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Reads the file through a connection of its own, bypassing the server.
    QList<QVariantList> raw(const QString& sql) const;
    void rawExec(const QString& sql) const;
    // Every row of the tables the server could change, as text: equal before and after means
    // nothing was written.
    QString snapshot() const;

    appserver::ResultSet open(const QString& provider, const QString& sql,
                              const appserver::Params& params = {}) {
        return server->open(kServer, provider, sql, params);
    }
    // A stored assignment of company 1 as the client holds it: column name -> value.
    QVariantMap firstAssignment() { return ::firstAssignment(*server); }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<appserver::LocalAppServer> server;
};
