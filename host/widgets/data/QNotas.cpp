/*
 * Shows a user's notes for one window in a modal dialog and stores the edited text. Click reads
 * the notes through the connection, opens the dialog and writes the text back only on acceptance.
 * Forma and gStCodiUsua together select the notes, so Forma and the connection must be set before
 * the first click.
 */
#include "host/widgets/data/QNotas.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/widgets/data/Glyphs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

// The QPointer is also null once the connection object has been destroyed, so this is checked at
// each call and not just when it is set.
SDCOMConnection& connectionOf(const QPointer<SDCOMConnection>& connection) {
    if (!connection)
        throw EDatabaseError(QStringLiteral("Las notas no tienen conexión al servidor"));
    return *connection;
}

} // namespace

TQNotas::TQNotas(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIcon(glyphs::icon(glyphs::Glyph::Note));
    setToolTip(QStringLiteral("Notas"));
    connect(this, &QToolButton::clicked, this, [this] { guarded([this] { Click(); }); });
}

QString TQNotas::LeerNotas() const {
    QVariantList args{Forma, gStCodiUsua};
    return connectionOf(conexion_).AppServer().Call(QStringLiteral("LeerNotas"), args).toString();
}

void TQNotas::GuardarNotas(const QString& text) const {
    QVariantList args{Forma, gStCodiUsua, text};
    connectionOf(conexion_).AppServer().Call(QStringLiteral("GuardarNotas"), args);
}

void TQNotas::Click() {
    // Read before the dialog is built: if the call throws, no empty editor appears whose
    // acceptance could overwrite the notes.
    const QString notes = LeerNotas();
    QDialog dialog(window());
    dialog.setWindowTitle(TituloForma);
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog owns its widgets, so the text has to be read before `dialog` leaves scope.
    auto* text = new QPlainTextEdit(notes, &dialog);
    text->setObjectName(QStringLiteral("TxtNotas"));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 300);
    // Accepting saves even an unchanged or emptied text; rejecting calls nothing on the server.
    if (dialogSink().execModal(dialog) == QDialog::Accepted)
        GuardarNotas(text->toPlainText());
}

} // namespace host
