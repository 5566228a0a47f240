// Reading the sheet of sizes to import: a CSV file (UTF-8 or the locale's code page, "," or
// ";") or the first sheet of an XLSX workbook, as rows of texts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct HojaTallas {
    QStringList encabezado;
    QList<QStringList> filas;
    // Each row's number in the file (its line, or the sheet's row), for the user.
    QList<int> numeros;
};

// Bounds on what a file may hold; beyond them it is refused whole.
inline constexpr qint64 kMaximoBytesTallas = 64 * 1024 * 1024;
inline constexpr int kMaximoColumnasTallas = 256;
inline constexpr int kMaximoCaracteresCelda = 1000;

// The first row is the header. `progreso` hears how much of the file has been read, in parts of
// `total`, and may stop the reading with EAbort. A file that is empty, no text, no workbook,
// too large, or that holds a formula raises an Exception with a message for the user.
HojaTallas LeerArchivoTallas(const QString& archivo,
                             const std::function<void(qint64 hecho, qint64 total)>& progreso = {});
