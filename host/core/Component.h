// The base of the host's non-visual components: owned by their parent, named by object name.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QObject>

namespace host {

class QUENDAL_CORE_EXPORT TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QObject* Owner() const { return parent(); }

    int Tag = 0;

    // Runs once the creator has stored the object where others can reach it; a data module or
    // form runs its OnCreate here.
    virtual void AfterConstruction() {}
};

} // namespace host
