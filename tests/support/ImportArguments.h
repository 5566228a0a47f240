// The arguments of the server's method ImportarTallas, made from changes given as maps: the
// names of the columns of each kind of map, then each change's name and values in that order.
#pragma once

#include <QStringList>
#include <QVariantMap>

struct NamedImportChange {
    QString name;         // "fila 12"
    QVariantMap original; // empty for a new row
    QVariantMap values;
};

// The maps of each kind must all hold the same columns.
inline QVariantList importArguments(const QList<NamedImportChange>& changes) {
    QStringList read;
    QStringList inserted;
    QStringList changed;
    for (const NamedImportChange& change : changes) {
        (change.original.isEmpty() ? inserted : changed) = change.values.keys();
        if (!change.original.isEmpty())
            read = change.original.keys();
    }
    QVariantList rows;
    for (const NamedImportChange& change : changes)
        rows << QVariant(QVariantList{change.name, QVariant(change.original.values()),
                                      QVariant(change.values.values())});
    return {QVariantList{read, inserted, changed}, QVariant(rows)};
}
