// The module's load and unload sequence, object creation and filter-parameter parser.
#pragma once

#include <QString>

#include <cstdint>

class TFrmRlEmtal;

// The maintenance window once more: the window the load returns and the resizes address.
extern TFrmRlEmtal* gFrmPrincipal;

// The sign-on arguments of a load, already converted to host strings.
struct ArgumentosCarga {
    QString protocolo;
    QString alias;
    QString servidor;
    QString usuario;
    QString password;
    QString empresa;
    QString parametros;
    QString versionFecha;
};

// Cuts the filter text into words and quoted phrases, stores them into a new gSlParams and
// leaves in `texto` the last piece that begins with AND (in any case), or the empty text.
void ProcesarParametros(QString& texto);

// Creates the data module, the maintenance window and the lookup dialog, in this order.
void CrearFormas();

// Hands the sign-on over into the host globals, creates the objects and returns the window's
// native handle. Errors travel to the caller.
std::uintptr_t CargarModulo(const ArgumentosCarga& argumentos);

// Frees the objects that exist.
void DescargarModulo();
