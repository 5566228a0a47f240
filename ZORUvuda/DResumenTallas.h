// The order summary of the applicants' sizes: how many applicants of the list wear each size of
// each garment.
#pragma once

#include "appserver/AppServer.h"

#include <QList>
#include <QString>
#include <QStringList>

// One garment (a row of the summary) or the totals.
struct PrendaResumen {
    QString nombre;
    // One cell per size of ResumenTallas::tallas: the applicants counted, -1 where the garment
    // has no such size and nobody was counted.
    QList<int> cantidades;
    int total = 0;
};

struct ResumenTallas {
    // The size codes, each garment's in its order from BI_PRTAL, garments taken by name; the
    // applicants without a size last, as sinTalla.
    QStringList tallas;
    // By name.
    QList<PrendaResumen> prendas;
    // Per size and in all.
    QList<int> totalesTalla;
    int total = 0;

    static QString sinTalla();
};

// Counts of one garment and size, as the grouped statement gives them.
struct ConteoTalla {
    double prenda = 0;
    QString talla; // empty: no size
    int cantidad = 0;
};

// Where the summary's statements go: the server object of the window's connection.
struct ServidorResumen {
    appserver::AppServer& servidor;
    QString objeto;
};

// The counts of the records that the list's statement `sentencia` reads, by the server in one
// grouped statement over it. EDatabaseError with the server's message when it fails.
QList<ConteoTalla> ConteosDelServidor(const ServidorResumen& servidor, const QString& sentencia,
                                      const appserver::Params& parametros);
// The counts laid out by the garments and sizes of company `empresa`, read from the server.
ResumenTallas ArmarResumen(const ServidorResumen& servidor, int empresa,
                           const QList<ConteoTalla>& conteos);

// The grouped statement over the list's statement `sentencia`, its ordering dropped.
QString SentenciaResumen(const QString& sentencia);
