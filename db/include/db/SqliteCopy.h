// A copy of a SQLite database made while others use it.
#pragma once

#include <db/Schema.h>

#include <QString>

namespace db {

// Copies the database `from` into the new file `to` through SQLite's online backup: the copy
// holds every transaction committed before it started, and writers of `from` go on meanwhile.
// The new file gets the permissions the process's umask allows. Throws std::runtime_error when
// `from` is not a Quendal database or `to` exists; on failure `to` is removed again.
void copySqliteDatabase(const QString& from, const QString& to);

// The same for a restore: the copy `from` becomes the new database `to`, brought up to this
// program's version of the schema when it is of an older one; on failure `to` is removed again.
// Returns what the upgrade found and did.
SchemaUpgrade restoreSqliteDatabase(const QString& from, const QString& to);

} // namespace db
