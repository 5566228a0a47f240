// Translation of PostgreSQL failures (SQLSTATE codes) into the errors the server reports.
#pragma once

#include <chrono>

struct pg_conn;
struct pg_result;

namespace appserver::postgres {

// What the translation needs to know about the statement that failed.
struct Failure {
    bool readOnly = false;          // a client statement on the read-only connection
    bool severalStatements = false; // its text held more than one statement
    std::chrono::milliseconds timeout{0};
};

// Throws the Error (or ConstraintError) for `result`: a lost connection when the connection is
// gone, a refusal of libpq itself when the result carries no SQLSTATE (or there is none).
[[noreturn]] void fail(const pg_result* result, const pg_conn* connection, const Failure& failure);

} // namespace appserver::postgres
