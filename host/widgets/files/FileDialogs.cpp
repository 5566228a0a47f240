/*
 * Replaces the icons and type names of Qt file dialogs with ones worked out from the directory
 * flag and the suffix. A single shared provider reaches a dialog either directly or through an
 * application-wide event filter.
 */
#include "host/widgets/files/FileDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace host {
namespace {

class NameIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override {
        if (info.isDir())
            return QStringLiteral("Carpeta");
        // Only the part after the last dot counts: "datos.tar.gz" gives "Archivo GZ".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Archivo")
                                : QStringLiteral("Archivo %1").arg(suffix.toUpper());
    }
};

// The dialogs don't take ownership of the provider, so it has to outlive them all.
NameIconProvider& nameIconProvider() {
    static NameIconProvider provider;
    return provider;
}

// Gives each file dialog the provider before it is first shown, when it has not yet asked for
// any icon.
class FileDialogWatch final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched);
                dialog && dialog->iconProvider() != &nameIconProvider())
                dialog->setIconProvider(&nameIconProvider());
        return false;
    }
};

} // namespace

void ShowNamesOnly(QFileDialog& dialog) {
    // Must come first: a dialog that is still native ignores setIconProvider.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&nameIconProvider());
}

void ShowNamesOnlyInEveryFileDialog() {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The application owns the filter; each further call would install another one.
    qApp->installEventFilter(new FileDialogWatch(qApp));
}

} // namespace host
