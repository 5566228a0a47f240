// Test fixture: quendal-appserver backup, restore and upgrade on the database of EngineDaemons,
// on SQLite or on PostgreSQL, and databases made by the schema from before the history.
#pragma once

#include "EngineDaemons.h"

#include <db/DemoData.h>

class DatabaseCommands : public EngineDaemons {
protected:
    // Drops the database and roles that restore made on PostgreSQL.
    void TearDown() override;

    // backup FILE of the fixture's database; on PostgreSQL as the writer, who owns the tables,
    // with its password in QUENDAL_PG_ADMIN_PASSWORD, which the caller sets beforehand.
    CommandResult backUp(const QString& file) const;
    // upgrade of the fixture's database; on PostgreSQL as the writer.
    CommandResult upgrade() const;
    // restore FILE into a new database: a new file, or a new PostgreSQL database with roles of
    // its own made by the cluster's administrator.
    CommandResult restore(const QString& file);
    // Starts a daemon on the restored database; its port.
    quint16 startRestoredDaemon();
    // The first column of `sql` on the restored database, as numbers.
    QList<qint64> restoredNumbers(const QString& sql) const;

    // The daemon's start on the fixture's database, expected to fail; what it said.
    QString refusedStart();
    // The fixture's database made again, as `sql` run by the tables' owner leaves it: an empty
    // database, or with `demo` the demo database.
    void remake(const QString& sql, bool demo = false) const;
    // The schema from before the history, in the engine's dialect, with one assignment (company
    // 1, applicant 77, garment 5, size M) and what it refers to; on PostgreSQL the sign-on tables
    // closed to the reader, as they were then. For remake.
    QString oldDatabase() const;
    // User ANA for company 1, as EngineDaemons adds it, on a database made again.
    void addAna() const;

    db::PostgresLogin admin;
    QString prefix;
    QString restored; // the restored SQLite file or PostgreSQL database
};
