#include "URlEmtal.h"

TFrmRlEmtal* FrmRlEmtal = nullptr;

TFrmRlEmtal::TFrmRlEmtal(QObject* owner) : host::TfrmFormaMaestro(owner) {
    setObjectName(QStringLiteral("FrmRlEmtal"));
    SetCaption(
        QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Reclutamiento - Tallas de Postulantes"));
    SetClientSize(724, 441);
}

void TFrmRlEmtal::FormCreate(QObject* sender) {
    gStNombProg = QStringLiteral("QRlEmtal");
    gStCampoLlave = QStringLiteral("COD_EMPL");
    gByParametro = 3;
    TfrmFormaMaestro::FormCreate(sender);
}
