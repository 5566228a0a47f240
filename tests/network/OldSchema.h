// Test data: a database as the schema from before the history made it.
#pragma once

#include <QString>

// The schema from before the history, for SQLite or in PostgreSQL's dialect, with one
// assignment (company 1, applicant 77, garment 5, size M) and what it refers to.
QString databaseBeforeHistory(bool postgres);
