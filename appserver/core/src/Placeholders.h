// Rewriting :NAME placeholders into numbered parameters, one number for each use.
#pragma once

#include "appserver/AppServer.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace appserver {

// The engine whose quoting rules the text follows and whose numbered parameters it gets:
// PostgreSQL's $n, SQLite's ?n.
enum class Dialect { Postgres, Sqlite };

struct PositionalStatement {
    QByteArray text;        // UTF-8, ready to prepare
    QStringList parameters; // upper-case name of parameter 1, 2, ..., one entry for each use
    // Something other than blanks, semicolons and comments follows a semicolon. The engine
    // refuses such a text itself; this only lets the refusal name the reason.
    bool severalStatements = false;
    // Its first word, past blanks and comments, begins a query: SELECT, WITH, VALUES, TABLE or a
    // parenthesis. The engine's grammar tells each kind of statement by that word.
    bool query = false;
};

// Where the comment that starts at `at` ("--" to the end of the line, "/* ... */", nested on
// PostgreSQL, not on SQLite) ends.
qsizetype commentEnd(const QString& sql, qsizetype at, Dialect dialect);

// Placeholders inside quoted text, quoted names, comments (and PostgreSQL's dollar-quoted text)
// are left alone, and so is a "::" cast. The text is read once, in linear time.
PositionalStatement positional(const QString& sql, Dialect dialect);

// The value that each placeholder use takes: the n-th use of a name takes the n-th value given
// under that name, or the last one given when there are fewer, so that a list with one value for
// each placeholder binds value i to placeholder i. Null where no value has the name.
std::vector<const QVariant*> placeholderValues(const QStringList& names, const Params& params);

} // namespace appserver
