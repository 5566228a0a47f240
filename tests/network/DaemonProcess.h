// Test helpers: a self-signed certificate and a fixture that serves a demo database with one
// user through the real quendal-appserver daemon.
#pragma once

#include "DaemonRunner.h"
#include "ServerChecks.h"

#include <appserver/RemoteAppServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A demo database with user ANA (companies 1 and 2, password kPassword) and a daemon on it.
// Skips the test when openssl cannot make the daemon's certificate.
class DaemonFixture : public ::testing::Test {
protected:
    static inline const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");

    void SetUp() override;

    // Stores a user through the daemon's --add-user; the command's output.
    CommandResult addUser(const QString& user, const QString& password, const QString& companies);
    // Serves the database with TLS, or with --insecure-tcp, plus `extra` arguments.
    void startDaemon(const QStringList& extra = {}, bool tls = true);
    // A client of the running daemon, over its channel and trusting the test certificate.
    std::unique_ptr<appserver::RemoteAppServer> connect(appserver::RemoteOptions options = {});
    // A client signed on as ANA in company 1.
    std::unique_ptr<appserver::RemoteAppServer> signedOn();

    QTemporaryDir dir;
    QString database;
    DaemonProcess daemon;
    bool tls = true;
};
