// The database engine behind the server: statements with :NAME parameters and transactions.
#pragma once

#include <appserver/SessionServer.h>

#include <chrono>

namespace appserver {

// A key, foreign-key, NOT NULL or CHECK rule of the database refused a change. The provider
// that made the change turns it into a message for the user.
class ConstraintError : public Error {
public:
    enum class Rule { Unique, ForeignKey, NotNull, Check };
    ConstraintError(Rule rule, const QString& column, const QString& engineMessage)
        : Error(rule == Rule::Unique ? Kind::Duplicate : Kind::Refused, engineMessage), rule_(rule),
          column_(column) {}
    Rule rule() const noexcept { return rule_; }
    // The column named by the engine (NOT NULL), empty when it does not say.
    const QString& column() const noexcept { return column_; }

private:
    Rule rule_;
    QString column_;
};

class Backend {
public:
    virtual ~Backend() = default;

    // A statement the server wrote itself; it runs inside the open transaction, if any.
    virtual ResultSet query(const QString& sql, const Params& params) = 0;
    // Returns the number of rows changed.
    virtual qint64 execute(const QString& sql, const Params& params) = 0;

    // A statement that may come from a client. The engine itself guarantees that it changes
    // nothing, that it is a single statement, that it ends within the statement timeout, that
    // its rows stay within the result limit, and that it sees no row of a company `who` may not
    // use nor another user's notes.
    virtual ResultSet queryReadOnly(const Identity& who, const QString& sql,
                                    const Params& params) = 0;
    // The same, read in batches from the first `firstRows` rows on, with the same guarantees for
    // each batch. Engines that cannot hold a result open read it whole.
    virtual BatchedResult queryReadOnlyBatched(const Identity& who, const QString& sql,
                                               const Params& params, int firstRows) {
        (void)firstRows;
        return {queryReadOnly(who, sql, params), nullptr};
    }
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void setResultLimit(qint64 bytes) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The names of the database's tables, as the engine spells them.
    virtual QStringList tableNames() = 0;

    // A condition, in this engine's dialect, that `column` holds the value of parameter
    // `parameter`, where NULL matches NULL.
    virtual QString sameValue(const Column& column, const QString& parameter) const = 0;
};

// A write transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Backend& backend) : backend_(backend) { backend_.begin(); }
    ~Transaction() {
        if (open_) {
            try {
                backend_.rollback();
            } catch (...) { // the engine has already rolled back on its own
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        backend_.commit();
        open_ = false;
    }

private:
    Backend& backend_;
    bool open_ = true;
};

} // namespace appserver
