// A non-visual container of datasets and other components, with its own OnCreate.
#pragma once

#include "host/core/Component.h"

#include <functional>

namespace host {

class QUENDAL_CORE_EXPORT TDataModule : public TComponent {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner = nullptr);

    std::function<void(QObject* sender)> OnCreate;

    void AfterConstruction() override;
};

} // namespace host
