// Checks shared by the fixtures of the in-process server on either engine.
#pragma once

#include <appserver/AppServer.h>

#include <gtest/gtest.h>

#include <functional>

inline const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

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

// Expects `actual` to be the columns `expected`: names, types and sizes.
void expectColumns(const QList<appserver::Column>& actual,
                   const QList<appserver::Column>& expected);

// The columns and values of a result's first row, by column name.
QVariantMap firstRow(const appserver::ResultSet& result);
// A stored assignment of company 1 with a size, as the client holds it.
QVariantMap firstAssignment(appserver::AppServer& server);

// Every row of the tables a server could change, as text, read with `raw`: equal before and
// after means nothing was written.
QString tableSnapshot(const std::function<QList<QVariantList>(const QString&)>& raw);
