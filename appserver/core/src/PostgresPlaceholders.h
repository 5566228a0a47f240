// Rewriting :NAME placeholders into PostgreSQL's positional $1, $2, ... parameters.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace appserver::postgres {

struct PositionalStatement {
    QByteArray text;        // UTF-8, ready to prepare
    QStringList parameters; // upper-case name of $1, $2, ..., each name once
    // Something other than blanks, semicolons and comments follows a semicolon. The engine
    // refuses such a text itself; this only lets the refusal name the reason.
    bool severalStatements = false;
};

// Placeholders inside quoted text, quoted names, dollar-quoted text and comments are left alone,
// and so is a "::" cast. Every use of one name becomes the same $n.
PositionalStatement positional(const QString& sql);

} // namespace appserver::postgres
