// The query-by-example button: it asks the user for a condition per field of a client dataset
// and reopens the dataset with the conditions as bound parameters.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/data/ClientDataSet.h"
#include "host/widgets/data/QbeConditions.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>

namespace host {

class QUENDAL_WIDGETS_EXPORT TQSDBQbe : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString FormatoFecha MEMBER FormatoFecha)
    Q_PROPERTY(bool BoCaptura MEMBER BoCaptura)
    Q_PROPERTY(bool SQLUpperCase MEMBER SQLUpperCase)
    Q_PROPERTY(bool PermiteFiltro MEMBER PermiteFiltro)
    Q_PROPERTY(bool Refrescar MEMBER Refrescar)
public:
    explicit TQSDBQbe(QWidget* parent = nullptr);
    ~TQSDBQbe() override;

    SClientDataSet* Dataset() const { return dataset_; }
    // Binds the dataset and takes its command text as the base statement (Inicializar(false)).
    void SetDataset(SClientDataSet* dataset);

    // 1: the base statement has a WHERE, the conditions join with AND; 0: the first one
    // starts the WHERE.
    int Tag = 0;
    // The format of date entries ("dd/MM/yyyy").
    QString FormatoFecha = QStringLiteral("dd/MM/yyyy");
    bool BoCaptura = false;
    // Text comparisons on UPPER(column) and UPPER(value).
    bool SQLUpperCase = false;
    bool PermiteFiltro = true;
    bool Refrescar = false;

    // Takes the dataset's current command text as the base statement (unless it still holds
    // the statement the last Qquery composed) and, unless `conservar`, forgets the user's
    // conditions.
    void Inicializar(bool conservar);
    QString BaseStatement() const { return base_; }
    // A condition always added before the user's ("COD_EMPR = :EMP_ACTUAL"); empty clears it.
    void SetCondicionFija(const QString& sql, const appserver::Params& params = {});
    // Composes base head + fixed condition + user conditions + `extra` + the base's ORDER BY
    // part, sets it as the command text with the parameter values and reopens the dataset.
    void Qquery(const QString& extra);
    // The same without reopening: the dataset is left closed with the statement and values.
    void Preparar(const QString& extra);
    // The statement Qquery would set.
    QString ComposedStatement(const QString& extra) const;

    // The user's conditions and the entry texts they came from (by field name).
    const QList<QbeCondition>& Conditions() const { return conditions_; }
    const QMap<QString, QString>& Entries() const { return entries_; }
    // Turns entry texts (by field name) into the user's conditions; EConvertError naming the
    // field's display label when a value does not convert, leaving the conditions unchanged.
    void SetEntries(const QMap<QString, QString>& entries);

    // Opens the query-by-example dialog; on acceptance reopens the dataset with the conditions.
    void Click();

    std::function<void()> AfterQuery;

private:
    QList<TField*> queryFields() const;

    QPointer<SClientDataSet> dataset_;
    QString base_;
    QString composed_;
    QbeCondition fixed_;
    QList<QbeCondition> conditions_;
    QMap<QString, QString> entries_;
};

} // namespace host
