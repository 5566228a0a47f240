/*
 * Passes the owner to QObject as parent, so Qt deletes the component along with its owner.
 */
#include "host/core/Component.h"

namespace host {

TComponent::TComponent(QObject* owner) : QObject(owner) {}

} // namespace host
