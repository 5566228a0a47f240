/*
 * Wraps a libzip archive from opening to closing. Entries are only registered when added; Close
 * makes libzip read them and write the file. A non-null `archive_` means there is still something
 * to discard, and adding needs it, so nothing may be added after Close.
 */
#include "host/widgets/report/ZipArchive.h"

#include "host/core/Exceptions.h"

#include <QFile>

#include <zip.h>

namespace host {

ZipArchive::ZipArchive(const QString& fileName) : fileName_(fileName) {
    int code = 0;
    archive_ = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text belongs to the error object, so it is copied before zip_error_fini frees it.
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo %1: %2").arg(fileName, reason));
    }
}

ZipArchive::~ZipArchive() {
    if (archive_)
        zip_discard(archive_);
}

void ZipArchive::Add(const QString& name, QByteArray data) {
    entries_.append(std::move(data));
    const QByteArray& stored = entries_.back();
    // The final 0 leaves the bytes ours to free.
    add(name, zip_source_buffer(archive_, stored.constData(), zip_uint64_t(stored.size()), 0));
}

void ZipArchive::AddFile(const QString& name, const QString& fileName) {
    // A length of 0: the whole file.
    add(name, zip_source_file(archive_, QFile::encodeName(fileName).constData(), 0, 0));
}

void ZipArchive::add(const QString& name, zip_source_t* source) {
    if (!source)
        fail(name);
    if (zip_file_add(archive_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // libzip takes over the source only when the entry is added; on failure it is still ours.
        zip_source_free(source);
        fail(name);
    }
}

void ZipArchive::Close() {
    // A failed zip_close leaves the archive open, so its error can be read and the destructor
    // discards it.
    if (zip_close(archive_) < 0)
        fail(fileName_);
    archive_ = nullptr;
}

void ZipArchive::fail(const QString& what) {
    throw Exception(QStringLiteral("No se pudo escribir el archivo %1 (%2): %3")
                        .arg(fileName_, what, QString::fromUtf8(zip_strerror(archive_))));
}

} // namespace host
