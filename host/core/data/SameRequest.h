// Whether two requests to the application server are the same: the same target, text and
// parameters, each value of the same type.
#pragma once

#include "appserver/AppServer.h"

#include <algorithm>

namespace host {

inline bool sameValues(const QVariantList& a, const QVariantList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QVariant& x, const QVariant& y) {
                          return x.metaType() == y.metaType() && x == y;
                      });
}

inline bool sameRead(const appserver::OpenRequest& a, const appserver::OpenRequest& b) {
    return a.serverName == b.serverName && a.provider == b.provider &&
           a.commandText == b.commandText && a.firstRows == b.firstRows &&
           std::equal(a.params.begin(), a.params.end(), b.params.begin(), b.params.end(),
                      [](const appserver::Param& x, const appserver::Param& y) {
                          return x.name == y.name && x.value.metaType() == y.value.metaType() &&
                                 x.value == y.value;
                      });
}

inline bool sameCall(const appserver::CallRequest& a, const appserver::CallRequest& b) {
    return a.serverName == b.serverName && a.method == b.method && sameValues(a.args, b.args);
}

} // namespace host
