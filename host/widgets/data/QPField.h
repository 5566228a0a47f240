// The lookup button: a flat magnifier button that carries the configuration of one lookup. It
// takes the focus by Tab (Space opens the lookup) and F9 in its edit opens it as well.
#pragma once

#include "host/core/data/Connection.h"
#include "host/core/data/DataSet.h"
#include "host/widgets/quendal_widgets_export.h"

#include "host/widgets/data/NombrarValor.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

namespace host {

class QUENDAL_WIDGETS_EXPORT TQPField : public QToolButton {
    Q_OBJECT
public:
    explicit TQPField(QWidget* parent = nullptr);

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // 0: the lookup runs at once; otherwise it starts with query by example.
    int Tag = 0;
    // The connection the lookup's result dataset runs on.
    QPointer<SDCOMConnection> Conexion;
    // The dataset the accepted values are written into.
    QPointer<TDataSet> DataSet;
    QString Titulo;
    QStringList SQL;
    QStringList Variables;
    QStringList Destino;
    QStringList Titulos;
    QStringList Valores;
    QString LookUpField;
    QString LookUpValue;
    QString DataBaseName;
    // Names beside the codes of the result's columns, in the lookup's list.
    NombrarValor Nombrar;

    // The edit whose F9 opens this lookup (not owned; null: none).
    void SetControl(QWidget* control);

    std::function<void(QObject* sender)> OnClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> control_;
};

} // namespace host
