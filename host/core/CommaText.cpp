/*
 * Hands the split to the appserver library, so the host and appserver share one rule.
 */
#include "host/core/CommaText.h"

#include "appserver/CommaText.h"

namespace host {

QStringList SplitCommaText(const QString& text) {
    return appserver::commaText::split(text);
}

} // namespace host
