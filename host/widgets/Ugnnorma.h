// The host's master window, base of every module's maintenance window; with the host globals.
#pragma once

#include "host/core/HostGlobals.h"
#include "host/widgets/Form.h"

namespace host {

class QUENDAL_WIDGETS_EXPORT TfrmFormaMaestro : public TForm {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QObject* owner = nullptr);

    // The master window's set-up; a derived window calls it from its own FormCreate.
    virtual void FormCreate(QObject* sender);

    void CambiarAltura(int height);
    void CambiarTamano(int width, int height);
};

} // namespace host
