// libpq through the pooler doing what the daemon does for a client: a row by key and 100 rows as
// the reader, under the same row security, and the main table's update as the writer: re-read,
// update, re-read and the history row, in one transaction.
#pragma once

#include "Pooler.h"

#include <QStringList>

#include <vector>

// A row of RL_EMTAL by its key.
struct AssignmentKey {
    QByteArray company, employee, garment;
};

class PooledPeer {
public:
    // Connects through `pooler` as both roles of `cluster`, shows the reader's server process the
    // rows of company 1 as the daemon shows its own, and prepares the statements. Throws
    // std::runtime_error.
    PooledPeer(const Pooler& pooler, const appserver::PostgresConfig& cluster);

    // Each runs `times` times and says whether every result was the one expected.
    bool lookUp(const AssignmentKey& key, int times);
    bool readHundred(int times);
    // Sets the counter of `key`'s row to `first`, `first` + 1, ... as the daemon's update does.
    bool update(const AssignmentKey& key, int first, int times);

private:
    // The values of `key`'s row as the writer reads it, as text; none when it is gone.
    std::vector<QByteArray> reread(const AssignmentKey& key);

    pq::Connection reader_;
    pq::Connection writer_;
    // The row being updated as last stored, in the columns' order.
    std::vector<QByteArray> stored_;
};

// The statements both sides run, with the daemon's placeholders.
namespace pooled {
inline constexpr const char* byKey = "SELECT * FROM RL_EMTAL WHERE COD_EMPR = :E AND COD_EMPL = :C "
                                     "AND COD_PREN = :P";
inline constexpr const char* hundred = "SELECT * FROM BI_EMPLE WHERE COD_EMPR = :E ORDER BY "
                                       "COD_EMPL";
// Gives company 1 the 100 applicants that `hundred` reads; the writer's connection to the
// cluster. Throws std::runtime_error.
void addHundredApplicants(const appserver::PostgresConfig& cluster);
} // namespace pooled
