// A zip file written with libzip: entries added from memory, written out on Close.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct zip;
struct zip_source;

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
    // An entry read from a file when the archive is written; the file must last until then.
    void AddFile(const QString& name, const QString& fileName);
    void Close();

private:
    void add(const QString& name, zip_source* source);
    [[noreturn]] void fail(const QString& what);

    QString fileName_;
    zip* archive_ = nullptr;
    // libzip reads the entries when the archive is closed.
    QList<QByteArray> entries_;
};

} // namespace host
