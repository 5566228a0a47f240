// Test fixture: a demo database in a temporary directory and a server opened on it.
#pragma once

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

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
    QVariantMap firstAssignment();

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<appserver::LocalAppServer> server;
};

// Expects `statement` to throw appserver::Error of `kind`; returns its message.
template <typename Statement> QString errorOf(appserver::Error::Kind kind, Statement statement) {
    try {
        statement();
    } catch (const appserver::Error& error) {
        EXPECT_EQ(int(error.kind()), int(kind)) << error.message().toStdString();
        return error.message();
    }
    ADD_FAILURE() << "no appserver::Error was thrown";
    return {};
}
