// A zip file written with libzip: entries added from memory, written out on Close.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct zip;

namespace host {

class ZipArchive {
public:
    // Creates or empties the file; Exception when it cannot.
    explicit ZipArchive(const QString& fileName);
    // Throws the file away unless Close has written it.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    void Add(const QString& name, QByteArray data);
    void Close();

private:
    [[noreturn]] void fail(const QString& what);

    QString fileName_;
    zip* archive_ = nullptr;
    // libzip reads the entries when the archive is closed.
    QList<QByteArray> entries_;
};

} // namespace host
