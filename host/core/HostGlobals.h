// The host globals through which the host and its modules share the sign-on.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>

extern QUENDAL_CORE_EXPORT QString gStProtocolo;
extern QUENDAL_CORE_EXPORT QString gStAliasCnx;
extern QUENDAL_CORE_EXPORT QString gStParSrv;
extern QUENDAL_CORE_EXPORT QString gStParUsu;
extern QUENDAL_CORE_EXPORT QString gStParPas;
extern QUENDAL_CORE_EXPORT QString gStParEmp;
extern QUENDAL_CORE_EXPORT QString gStParHpv;
extern QUENDAL_CORE_EXPORT QString gStVersionCliente;
extern QUENDAL_CORE_EXPORT QString gStFechaCliente;
extern QUENDAL_CORE_EXPORT QString gStServerGUID;
extern QUENDAL_CORE_EXPORT QString gStServerName;
extern QUENDAL_CORE_EXPORT QString gStServerGUIDNet;
extern QUENDAL_CORE_EXPORT QString gStServerNameNet;
extern QUENDAL_CORE_EXPORT QString gStPublicKeyToken;
// Created by the module's filter-parameter parser; the lists belong to the host.
extern QUENDAL_CORE_EXPORT QStringList* gSlParams;
extern QUENDAL_CORE_EXPORT QString gStNombProg;
extern QUENDAL_CORE_EXPORT QString gStCampoLlave;
extern QUENDAL_CORE_EXPORT std::uint8_t gByParametro;
extern QUENDAL_CORE_EXPORT QString gStCodiUsua;
extern QUENDAL_CORE_EXPORT QString gStPassUsua;
extern QUENDAL_CORE_EXPORT QString gStCodiEmpr;
extern QUENDAL_CORE_EXPORT QString gStTipoUsuario;
