/*
 * Makes a file dialog show general folder and file icons, with type names made from the suffix,
 * instead of looking up each file's own.
 */
#include "host/widgets/FileDialogs.h"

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
        // Only the part after the last dot counts: "a.tar.gz" gives "Archivo GZ".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Archivo")
                                : QStringLiteral("Archivo %1").arg(suffix.toUpper());
    }
};

} // namespace

void ShowNamesOnly(QFileDialog& dialog) {
    // Static because the dialog does not take ownership of its provider.
    static const NameIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(const_cast<NameIconProvider*>(&provider));
}

} // namespace host
