#include "DLLUFORM.h"

TCaptura* Captura = nullptr;

TCaptura::TCaptura(QObject* owner) : host::TForm(owner) {
    setObjectName(QStringLiteral("Captura"));
    SetClientSize(721, 409);
}
