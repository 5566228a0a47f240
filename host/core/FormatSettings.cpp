/*
 * Holds the process's one short date format, read from the system locale at first use and not
 * again.
 */
#include "host/core/FormatSettings.h"

#include <QLocale>

namespace host {

namespace {

QString& shortDateFormat() {
    static QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    return format;
}

} // namespace

QString ShortDateFormat() {
    return shortDateFormat();
}

void SetShortDateFormat(const QString& format) {
    shortDateFormat() = format;
}

} // namespace host
