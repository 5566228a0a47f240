// Lists travelling as comma text: items separated by commas, double-quoted when needed.
#pragma once

#include <QStringList>

namespace appserver::commaText {

// Splits by the host's comma-text rule: leading blanks are skipped and an empty text has no
// items; outside quotes a blank or control character also ends an item; a quoted item may hold
// commas and blanks and a doubled quote stands for one; two commas in a row give an empty item,
// and so does a comma at the very end.
QStringList split(const QString& text);

// Every item quoted (inner quotes doubled), joined by commas without blanks.
QString joinQuoted(const QStringList& items);

} // namespace appserver::commaText
