/*
 * Loads a zip archive into memory with libzip, as a map from entry name to unpacked bytes, leaving
 * out the entries it cannot read in full.
 */
#include "ZipEntries.h"

#include <QFile>

#include <zip.h>

QMap<QString, QByteArray> readZip(const QString& fileName) {
    QMap<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            continue;
        const zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        // A short read, or the -1 that zip_fread returns on an error, leaves the entry out rather
        // than storing uninitialized bytes.
        if (read == zip_int64_t(stat.size))
            entries.insert(QString::fromUtf8(stat.name), data);
    }
    zip_close(archive);
    return entries;
}
