// The generic lookup dialog: runs a lookup statement and writes the chosen row back.
#pragma once

#include "host/widgets/Form.h"

class TCaptura : public host::TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* owner);
};

extern TCaptura* Captura;
