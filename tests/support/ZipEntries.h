// Test helper: the entries of a zip file (XLSX and DOCX files are zips), read with libzip.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The entries of a zip file and their contents; empty when it is no zip.
QMap<QString, QByteArray> readZip(const QString& fileName);
