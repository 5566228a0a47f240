// A client dataset: its statement and parameters run on the application server under a
// provider name; posts and deletes are applied to the server at once.
#pragma once

#include "host/core/data/Connection.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Params.h"
#include "host/core/quendal_core_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace host {

class QUENDAL_CORE_EXPORT SClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit SClientDataSet(QObject* owner = nullptr);

    QString ProviderName() const { return providerName_; }
    void SetProviderName(const QString& name) { providerName_ = name; }
    SDCOMConnection* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(SDCOMConnection* connection) { remoteServer_ = connection; }
    // Host settings kept with the dataset.
    int Company() const { return company_; }
    void SetCompany(int company) { company_ = company; }
    QString SMainTable() const { return mainTable_; }
    void SetSMainTable(const QString& table) { mainTable_ = table; }
    bool SAuditFields() const { return auditFields_; }
    void SetSAuditFields(bool auditFields) { auditFields_ = auditFields; }

    // The statement that the next Open sends, as one text and as lines: the text is the
    // lines each followed by CR LF. Setting either derives the parameters again, keeping the
    // values of those whose names remain. An open dataset keeps its records until reopened.
    const QString& CommandText() const { return commandText_; }
    void SetCommandText(const QString& text);
    const QStringList& SQL() const;
    void SetSQL(const QStringList& lines);
    void SQLAdd(const QString& line);
    void SQLClear() { SetSQL({}); }

    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }

    // The read that Open sends to the server with the statement and parameters as they stand
    // (BeforeOpen may still change them).
    appserver::OpenRequest OpeningRequest() const;

    // Opens an empty dataset in memory with the columns of its persistent data fields; its
    // changes stay in memory.
    void CreateDataSet();

protected:
    appserver::ResultSet InternalOpen() override;
    std::optional<appserver::ResultSet> InternalRefresh() override;
    QVariantMap InternalApply(const appserver::RowChange& change) override;
    int InternalFetch(int count, appserver::RowSink& sink) override;
    bool InternalHasMore() const override { return rest_ != nullptr; }
    bool InternalSendsBatchesTogether() const override {
        return remoteServer_ && remoteServer_->SendsBatchesTogether();
    }
    void InternalClose() override;

private:
    SDCOMConnection& connection() const;
    appserver::ResultSet emptyResult() const;
    appserver::ResultSet fetch(const QString& commandText, const appserver::Params& params) const;

    QString providerName_;
    QPointer<SDCOMConnection> remoteServer_;
    int company_ = 0;
    QString mainTable_;
    bool auditFields_ = false;
    QString commandText_;
    // The lines of the text, split when first asked for.
    mutable QStringList sql_;
    mutable bool linesKnown_ = true;
    TParams params_;

    bool inMemory_ = false;
    // What the current opening sent; a refresh sends it again.
    QString openedCommandText_;
    appserver::Params openedParams_;
    // The records of the opening that the server has not handed over yet.
    std::unique_ptr<appserver::RowCursor> rest_;
};

} // namespace host
