// Names of parameters, fields, providers and server objects are equal without regard to case:
// the one comparison that host and server share.
#pragma once

#include <QStringView>

namespace appserver {

// The same as comparing without regard to case; names are mostly ASCII, whose letters are
// folded here directly, and only one with another character is left to the full comparison.
inline bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

} // namespace appserver
