// The module loaded in-process on a small SQLite database of known rows, with every request
// the application server receives recorded in order.
#pragma once

#include "ForwardingServer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace appserver {
class LocalAppServer;
}

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

struct Request {
    QString provider;
    QString commandText;
    appserver::Params params;

    QVariant param(const QString& name) const;
};

// The real in-process server, with the late-bound calls it receives recorded in full and, when a
// test asks for it, its answer to one method replaced.
class RecordingServer : public ForwardingServer {
public:
    using ForwardingServer::ForwardingServer;

    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    // Runs one request after another, as the default does, and notes the batch's size.
    std::vector<appserver::BatchAnswer>
    batch(const std::vector<appserver::BatchRequest>& requests) override {
        batches.append(int(requests.size()));
        return AppServer::batch(requests);
    }
    // As a remote server's, so that the module's datasets gather their reads.
    bool sendsBatchesTogether() const override { return true; }
    QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                  appserver::CallProgress& progress, const std::function<void()>& waiting) override;

    struct Call {
        QString method;
        QVariantList args;
    };
    QList<Call> calls;
    QList<int> batches;
    // Replaces the server's handling of a method; may change the arguments or throw.
    std::function<void(const QString& method, QVariantList& args)> instead;

private:
    // Records the call; whether `instead` handled it.
    bool replaced(const QString& method, QVariantList& args);
};

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on the database file directly, outside the application server.
    void sql(const QString& statement) const;
    // The first column of the first row of a query run directly on the file.
    QVariant scalar(const QString& statement) const;
    // The requests received since the last call, optionally only those of one provider.
    QList<Request> take(const QString& provider = QString());

    QTemporaryDir dir_;
    QString path_;
    std::shared_ptr<appserver::LocalAppServer> server_;
    std::shared_ptr<RecordingServer> recording_;
    // The program name, key field and parameter as they were when the window's set-up first
    // reached the server.
    QString nombreProgEnPreparacion_;
    QString campoLlaveEnPreparacion_;
    int parametroEnPreparacion_ = -1;
    QList<Request> requests_;
};
