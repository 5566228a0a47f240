// A SQLite file read and written through a connection of its own, bypassing every server.
#pragma once

#include <QString>
#include <QVariantList>

// The rows of `sql` on the file at `path`, with SQLite's own types; a failure is a test failure.
QList<QVariantList> sqliteQuery(const QString& path, const QString& sql);
// Runs `sql` on the file at `path`; a failure is a test failure.
void sqliteExec(const QString& path, const QString& sql);
// A change written to the file at `path` and a checkpoint of its log as another program would
// run them: whether every frame of the log went into the database, which no reader's
// transaction held back.
bool checkpointedWhole(const QString& path);
