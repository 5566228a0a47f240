/*
 * Narrows a dataset by adding conditions to its SQL statement and running it again. base_ keeps
 * the statement without conditions and composed_ the last one written to the dataset; comparing
 * the two tells a statement set from outside from one made here. A click opens the dialog, and
 * accepting it leads through Qquery to Preparar, which composes the statement, sets it and fills
 * its parameters before the dataset opens.
 */
#include "host/widgets/data/QSDBQbe.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/core/data/PendingChanges.h"
#include "host/widgets/data/QbeDialog.h"

namespace host {

namespace {

bool isQueryable(const TField* field) {
    return field->Visible() && field->FieldKind() == fkData && field->DataType() != ftBlob &&
           field->DataType() != ftGraphic && isColumnName(field->FieldName());
}

} // namespace

TQSDBQbe::TQSDBQbe(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("Consulta"));
    setToolTip(QStringLiteral("Consulta por ejemplo"));
    connect(this, &QToolButton::clicked, this, [this] { guarded([this] { Click(); }); });
}

TQSDBQbe::~TQSDBQbe() = default;

// Clearing composed_ makes a non-empty statement of the new dataset count as a new base;
// conditions made for the former dataset are dropped.
void TQSDBQbe::SetDataset(SClientDataSet* dataset) {
    dataset_ = dataset;
    composed_.clear();
    Inicializar(false);
}

// The dataset's statement becomes the base only if it isn't the one composed here; otherwise the
// conditions already in it would be added a second time.
void TQSDBQbe::Inicializar(bool conservar) {
    if (!dataset_)
        base_.clear();
    else if (dataset_->CommandText() != composed_ || base_.isEmpty())
        base_ = dataset_->CommandText();
    if (!conservar) {
        conditions_.clear();
        entries_.clear();
    }
}

void TQSDBQbe::SetCondicionFija(const QString& sql, const appserver::Params& params) {
    fixed_ = sql.trimmed().isEmpty() ? QbeCondition{} : QbeCondition{sql.trimmed(), params};
}

QString TQSDBQbe::ComposedStatement(const QString& extra) const {
    const qsizetype orderBy = base_.indexOf(QStringLiteral("ORDER BY"), 0, Qt::CaseInsensitive);
    QString statement = orderBy < 0 ? base_ : base_.left(orderBy);
    // A Tag other than 0 means the base already has its WHERE, so the first condition joins with
    // AND. With Tag 0, base "SELECT * FROM T ORDER BY A" and conditions "B = 1" and "C = 2", WHERE
    // precedes the first, AND the second, and "ORDER BY A" returns at the end.
    bool first = Tag == 0;
    auto add = [&](const QString& condition) {
        statement += first ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        statement += condition;
        first = false;
    };
    if (!fixed_.sql.isEmpty())
        add(fixed_.sql);
    for (const QbeCondition& condition : conditions_)
        add(condition.sql);
    // Appended as it stands, so the caller must supply its own leading space and AND or WHERE.
    statement += extra;
    if (orderBy >= 0) {
        if (!statement.isEmpty() && !statement.back().isSpace())
            statement += u' ';
        statement += base_.mid(orderBy);
    }
    return statement;
}

void TQSDBQbe::Qquery(const QString& extra) {
    if (!dataset_)
        return;
    Preparar(extra);
    dataset_->Open();
    if (AfterQuery)
        AfterQuery();
}

void TQSDBQbe::Preparar(const QString& extra) {
    if (!dataset_)
        return;
    if (base_.isEmpty())
        base_ = dataset_->CommandText();
    dataset_->Close();
    composed_ = ComposedStatement(extra);
    dataset_->SetCommandText(composed_);
    auto assign = [this](const appserver::Params& params) {
        for (const appserver::Param& param : params) {
            if (TParam* target = dataset_->Params().FindParam(param.name))
                target->SetValue(param.value);
        }
    };
    // Values are matched by name once the new statement is set, and names the dataset lacks are
    // skipped. Conditions come after the fixed part, so they win if a name repeats.
    assign(fixed_.params);
    for (const QbeCondition& condition : std::as_const(conditions_))
        assign(condition.params);
}

QList<TField*> TQSDBQbe::queryFields() const {
    QList<TField*> fields;
    if (!dataset_)
        return fields;
    for (TField* field : dataset_->Fields()) {
        if (isQueryable(field))
            fields.append(field);
    }
    return fields;
}

void TQSDBQbe::SetEntries(const QMap<QString, QString>& entries) {
    const QbeOptions options{SQLUpperCase, FormatoFecha};
    QList<QbeCondition> conditions;
    int nextParam = 1;
    for (const TField* field : queryFields()) {
        const QString entry = entries.value(field->FieldName());
        if (auto condition = qbeCondition(*field, entry, options, nextParam))
            conditions.append(std::move(*condition));
    }
    // Replaced only after every field has been converted: an exception from qbeCondition leaves
    // the former conditions and entries in place.
    conditions_ = std::move(conditions);
    entries_.clear();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().trimmed().isEmpty())
            entries_.insert(it.key(), it.value());
    }
}

void TQSDBQbe::Click() {
    const QList<TField*> fields = queryFields();
    // An unset dataset yields no fields, so this test also protects the dereference after it.
    // Pending changes are settled first because running the query closes the dataset.
    if (fields.isEmpty() || !SavePendingChanges(*dataset_))
        return;
    TQbeDialog dialog(*this, fields, window());
    if (dialogSink().execModal(dialog) == QDialog::Accepted)
        Qquery(QString());
}

} // namespace host
