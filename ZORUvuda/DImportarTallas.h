// The import of sizes: each row of the sheet read against the company's applicants, garments,
// sizes and assignments, and the accepted rows applied by the server in one transaction.
#pragma once

#include "ArchivoTallas.h"

#include "appserver/AppServer.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <functional>

enum class EstadoImportacion { Nueva, Cambio, SinCambio, Rechazada };

struct FilaImportada {
    int numero = 0; // in the file
    QString empleado;
    QString prenda;
    QString talla;
    EstadoImportacion estado = EstadoImportacion::Rechazada;
    QString tallaAnterior; // a change's
    QString motivo;        // a refusal's
    double codigoEmpleado = 0;
    double codigoPrenda = 0;
    QVariantMap original; // the assignment as read, for a change
};

// The columns of the sheet that hold the applicant, the garment and the size; -1 for none.
struct ColumnasImportacion {
    int empleado = -1;
    int prenda = -1;
    int talla = -1;
    bool completas() const { return empleado >= 0 && prenda >= 0 && talla >= 0; }
};

// The columns whose header names one of the three, without regard to case or accents
// ("Identificación", "COD_EMPL", "Postulante"; "Prenda", "COD_PREN"; "Talla", "COD_TALL").
ColumnasImportacion ColumnasPorNombre(const QStringList& encabezado);

// What the rows are checked against, all of one company.
struct DatosEmpresa {
    int empresa = 0;
    QSet<double> empleados;
    QSet<double> prendas;
    // Each garment's size codes, by their upper-case form.
    QHash<double, QHash<QString, QString>> tallas;
    // The assignments by applicant and garment, every column as read.
    QHash<QPair<double, double>, QVariantMap> asignaciones;
};

DatosEmpresa LeerDatosEmpresa(appserver::AppServer& servidor, const QString& objeto, int empresa);

// Every row, new, changed, unchanged or refused with its reason. `progreso` may stop with
// EAbort.
QList<FilaImportada>
ClasificarFilas(const HojaTallas& hoja, const ColumnasImportacion& columnas,
                const DatosEmpresa& datos,
                const std::function<void(qint64 hecho, qint64 total)>& progreso = {});

// The new and changed rows as the arguments of the server's method ImportarTallas: the names of
// the columns, then each row's name for the user ("fila 12"), its values as read (none for a
// new row) and its values to store. None when no row is new or changed.
QVariantList CambiosDeImportacion(const QList<FilaImportada>& filas, int empresa);

// Sends the new and changed rows to the server, which keeps all of them or none; Exception with
// the server's message (the rows in conflict among them) when it keeps none. Returns how many
// were applied. With `progreso`, the server counts its progress there and stops when asked,
// keeping none, while `esperando` is called now and then, if the server can.
int AplicarImportacion(appserver::AppServer& servidor, const QString& objeto,
                       const QList<FilaImportada>& filas, int empresa,
                       appserver::CallProgress* progreso = nullptr,
                       const std::function<void()>& esperando = {});

QString TextoEstado(EstadoImportacion estado);
