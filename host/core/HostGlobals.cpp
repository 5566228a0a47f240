/*
 * Defines the globals once for the process. The texts start empty and are plain shared variables
 * without locking; gSlParams starts null, so readers have to test it first.
 */
#include "host/core/HostGlobals.h"

QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QStringList* gSlParams = nullptr;
QString gStNombProg;
QString gStCampoLlave;
std::uint8_t gByParametro = 0;
QString gStCodiUsua;
QString gStPassUsua;
QString gStCodiEmpr;
QString gStTipoUsuario;
