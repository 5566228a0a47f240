/*
 * Shows one line edit per field, filled with the texts the button already holds, and gives the
 * edited texts back when the user accepts. The edits are kept by field name, so the map read from
 * them has the same keys the button uses. Conversion is left to the button: if it throws
 * EConvertError, the dialog stays open. Cancelling never reaches the button, so its conditions
 * stay as they were.
 */
#include "host/widgets/data/QbeDialog.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QSDBQbe.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace host {

TQbeDialog::TQbeDialog(TQSDBQbe& qbe, const QList<TField*>& fields, QWidget* parent)
    : QDialog(parent), qbe_(qbe) {
    setWindowTitle(QStringLiteral("Consulta por ejemplo"));
    auto* layout = new QVBoxLayout(this);
    auto* help =
        new QLabel(QStringLiteral("Valor, =, <>, <, <=, >, >= seguido del valor, rango a..b, "
                                  "texto% (comienza por) o nulo"),
                   this);
    help->setWordWrap(true);
    layout->addWidget(help);

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* form = new QWidget;
    auto* rows = new QFormLayout(form);
    for (const TField* field : fields) {
        auto* entry = new QLineEdit(qbe.Entries().value(field->FieldName()), form);
        entry->setObjectName(field->FieldName());
        rows->addRow(field->DisplayLabel(), entry);
        entries_.insert(field->FieldName(), entry);
    }
    auto* scroll = new QScrollArea(this);
    // The keys go to the entries, never to the frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    layout->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // The reset role emits neither accepted nor rejected, so clearing leaves the dialog open and
    // the button's conditions untouched until the user accepts.
    auto* clear = buttons->addButton(QStringLiteral("Limpiar"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TQbeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TQbeDialog::reject);
    connect(clear, &QPushButton::clicked, this, [this] {
        for (QLineEdit* entry : std::as_const(entries_))
            entry->clear();
    });
    layout->addWidget(buttons);
    // The height grows by 30 per field up to 520: 5 fields give 290, while 13 would give 530 and
    // are cut to 520, leaving the rest to scrolling.
    resize(420, std::min(520, 140 + 30 * static_cast<int>(fields.size())));
}

QLineEdit* TQbeDialog::Entry(const QString& fieldName) const {
    return entries_.value(fieldName);
}

QMap<QString, QString> TQbeDialog::EntryTexts() const {
    QMap<QString, QString> texts;
    // Blank edits are included, with an empty text.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        texts.insert(it.key(), it.value()->text());
    return texts;
}

void TQbeDialog::accept() {
    guarded([this] {
        try {
            qbe_.SetEntries(EntryTexts());
        } catch (const EConvertError& error) {
            MessageDlg(error.message(), MsgType::Warning, OK);
            return;
        }
        QDialog::accept();
    });
}

} // namespace host
