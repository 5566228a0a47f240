// The notes button: the current user's notes on a window, kept on the application server.
#pragma once

#include "host/core/data/Connection.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

namespace host {

class QUENDAL_WIDGETS_EXPORT TQNotas : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString TituloForma MEMBER TituloForma)
    Q_PROPERTY(QString Forma MEMBER Forma)
public:
    explicit TQNotas(QWidget* parent = nullptr);

    // The caption of the notes dialog and the window the notes belong to.
    QString TituloForma;
    QString Forma;
    SDCOMConnection* Conexion() const { return conexion_; }
    void SetConexion(SDCOMConnection* connection) { conexion_ = connection; }

    // The notes of Forma for gStCodiUsua ("LeerNotas") and saving them ("GuardarNotas").
    QString LeerNotas() const;
    void GuardarNotas(const QString& text) const;

    // Opens the modal notes dialog; accepting it saves the text.
    void Click();

private:
    QPointer<SDCOMConnection> conexion_;
};

} // namespace host
