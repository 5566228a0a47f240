/*
 * Builds the module on TComponent and fires OnCreate from AfterConstruction rather than from the
 * constructor.
 */
#include "host/core/DataModule.h"

namespace host {

TDataModule::TDataModule(QObject* owner) : TComponent(owner) {}

void TDataModule::AfterConstruction() {
    // An unset handler is skipped, because calling an empty std::function throws.
    if (OnCreate)
        OnCreate(this);
}

} // namespace host
