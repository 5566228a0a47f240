/*
 * Starts and stops the module inside its host. CargarModulo copies the sign-on into globals,
 * reduces the filter text, creates the objects and returns the window handle; DescargarModulo
 * takes the objects down again. The globals are filled before the objects are created, so their
 * constructors can already read them.
 */
#include "UCrearPrograma.h"

#include "DLLUFORM.h"
#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/SysUtils.h"

TFrmRlEmtal* gFrmPrincipal = nullptr;

// For AND X=1 "AND Y = 2" the list becomes AND, X=1 and AND Y = 2, and texto ends as AND Y = 2.
void ProcesarParametros(QString& texto) {
    gSlParams = new QStringList;
    const QChar comilla = u'"';
    while (!host::Trim(texto).isEmpty()) {
        if (texto.front() == comilla) {
            texto.remove(0, 1);
            // Without a closing quote an empty entry is stored and the rest is cut into words: "A
            // B gives an empty entry, A and B.
            const qsizetype cierre = texto.indexOf(comilla);
            gSlParams->append(host::Trim(cierre < 0 ? QString() : texto.left(cierre)));
            if (cierre >= 0)
                texto.remove(0, cierre + 1);
        } else {
            const qsizetype espacio = texto.indexOf(u' ');
            const QString palabra = espacio < 0 ? texto : texto.left(espacio);
            gSlParams->append(host::Trim(palabra));
            if (!palabra.isEmpty())
                texto.remove(texto.indexOf(palabra), palabra.size());
        }
        // Trimming keeps the loop moving: a leading blank would yield an empty word, which removes
        // nothing.
        texto = host::Trim(texto);
    }
    for (const QString& entrada : std::as_const(*gSlParams)) {
        if (host::UpperCase(entrada).startsWith(QLatin1String("AND")))
            texto = entrada;
    }
}

void CrearFormas() {
    host::TApplication* aplicacion = host::Application();
    if (!aplicacion)
        throw host::Exception(QStringLiteral("El programa anfitrión no ha creado su aplicación"));
    // The window's constructor uses DtmRlEmtal, so the data module has to come first.
    aplicacion->CreateForm(DtmRlEmtal);
    aplicacion->CreateForm(FrmRlEmtal);
    aplicacion->CreateForm(Captura);
    gFrmPrincipal = FrmRlEmtal;
}

std::uintptr_t CargarModulo(const ArgumentosCarga& argumentos) {
    gStParSrv = argumentos.servidor;
    gStParUsu = argumentos.usuario;
    gStParPas = argumentos.password;
    gStParEmp = argumentos.empresa;
    gStParHpv = argumentos.parametros;
    gStAliasCnx = argumentos.alias;
    if (!host::Trim(gStParHpv).isEmpty())
        ProcesarParametros(gStParHpv);
    gStProtocolo = argumentos.protocolo;
    gStServerGUID = QStringLiteral("{06C496D5-1DAD-45E8-852C-CAAD6F8DC990}");
    gStServerName = QStringLiteral("QRlEmtal.QRlEmtalDmr");
    gStServerGUIDNet = QStringLiteral("{FA9AAB8D-D802-4458-8A2E-8EEF42A71D25}");
    gStServerNameNet = QStringLiteral("QRlEmtalBD.QRlEmtal");
    gStPublicKeyToken = QStringLiteral("7b3a90d2c4f615ae");
    // "A;B" gives version A and date B; without a semicolon the whole text is the version and the
    // date is empty.
    const qsizetype separador = argumentos.versionFecha.indexOf(u';');
    gStVersionCliente =
        separador < 0 ? argumentos.versionFecha : argumentos.versionFecha.left(separador);
    gStFechaCliente = separador < 0 ? QString() : argumentos.versionFecha.mid(separador + 1);
    CrearFormas();
    return static_cast<std::uintptr_t>(gFrmPrincipal->winId());
}

void DescargarModulo() {
    if (Captura) {
        delete Captura;
        Captura = nullptr;
    }
    FinalizarDLLUFORM();
    if (FrmRlEmtal) {
        FrmRlEmtal->close();
        delete FrmRlEmtal;
        FrmRlEmtal = nullptr;
        gFrmPrincipal = nullptr;
    }
    // The data module goes last because the window's controls are bound to its datasets.
    if (DtmRlEmtal) {
        delete DtmRlEmtal;
        DtmRlEmtal = nullptr;
    }
}
