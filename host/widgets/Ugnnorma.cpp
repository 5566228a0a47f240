#include "host/widgets/Ugnnorma.h"

namespace host {

TfrmFormaMaestro::TfrmFormaMaestro(QObject* owner) : TForm(owner) {
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
}

void TfrmFormaMaestro::FormCreate(QObject*) {}

void TfrmFormaMaestro::CambiarAltura(int height) {
    resize(width(), height);
}

void TfrmFormaMaestro::CambiarTamano(int width, int height) {
    resize(width, height);
}

} // namespace host
