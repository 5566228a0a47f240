// The maintenance window of the applicants' garment sizes.
#pragma once

#include "host/widgets/Ugnnorma.h"

class TFrmRlEmtal : public host::TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmRlEmtal(QObject* owner);

    void FormCreate(QObject* sender) override;
};

extern TFrmRlEmtal* FrmRlEmtal;
