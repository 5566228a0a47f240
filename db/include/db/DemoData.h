// Creation of a new local database: the schema alone, or the schema with demo data.
#pragma once

#include <QString>
#include <QtGlobal>

namespace db {

// How much demo data to generate. Applicants and assignments are totals over all companies;
// the same seed always gives the same data.
struct DemoSize {
    int companies = 4;
    int applicants = 60;
    int assignments = 300;
    quint32 seed = 20261222;
};

// Creates a new SQLite file holding the empty schema. Throws std::runtime_error when the file
// already exists or cannot be written.
void createSchema(const QString& sqlitePath);

// Creates a new SQLite file with the schema and demo data, all in one transaction; on failure no
// file is left behind. Throws std::runtime_error (or std::invalid_argument for a size that
// cannot be generated).
void createDemoDatabase(const QString& sqlitePath, const DemoSize& size = {});

} // namespace db
