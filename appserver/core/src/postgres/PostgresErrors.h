// Translation of PostgreSQL failures (SQLSTATE codes) into the errors the server reports.
#pragma once

#include <chrono>

struct pg_conn;
struct pg_result;

namespace appserver::postgres {

// What losing the connection during a statement leaves of the change under way.
enum class Loss {
    Nothing,   // a read: nothing to keep
    NotStored, // the transaction ends with the connection: nothing of the change was stored
    Unknown,   // the engine may have committed before the connection went: stored or not
};

// What the translation needs to know about the statement that failed.
struct Failure {
    bool readOnly = false;          // a client statement on the read-only connection
    bool severalStatements = false; // its text held more than one statement
    std::chrono::milliseconds timeout{0};
    Loss loss = Loss::Nothing;
};

// The error for a connection lost during a statement, in the words of what it leaves.
[[noreturn]] void lostConnection(const pg_conn* connection, Loss loss);

// Throws the Error (or ConstraintError) for `result`: lostConnection() when the connection is
// gone, a refusal of libpq itself when the result carries no SQLSTATE (or there is none).
[[noreturn]] void fail(const pg_result* result, const pg_conn* connection, const Failure& failure);

} // namespace appserver::postgres
