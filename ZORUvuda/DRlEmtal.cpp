#include "DRlEmtal.h"

TDtmRlEmtal* DtmRlEmtal = nullptr;

TDtmRlEmtal::TDtmRlEmtal(QObject* owner) : host::TDataModule(owner) {
    setObjectName(QStringLiteral("DtmRlEmtal"));
}
