// The data module: every dataset of the size assignments and the report components.
#pragma once

#include "host/core/DataModule.h"

class TDtmRlEmtal : public host::TDataModule {
    Q_OBJECT
public:
    explicit TDtmRlEmtal(QObject* owner);

    // COD_PREN of the record when its current edit began; 0 until the first edit.
    double gDoCodPrend = 0;
};

extern TDtmRlEmtal* DtmRlEmtal;
