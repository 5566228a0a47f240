// The daemon under load, on SQLite and on PostgreSQL: 64 clients updating the same few rows at
// once lose no change, double none, and every refusal is the conflict message.
#include "ConflictingWrites.h"
#include "EngineDaemons.h"

namespace {

class LoadTest : public EngineDaemons {};

TEST_P(LoadTest, SixtyFourClientsUpdatingTheSameRowsLoseAndDoubleNothing) {
    const quint16 port = startDaemon();
    const auto direct = this->direct();
    const QList<QVariantMap> rows = contestedRows(*direct, 16);
    constexpr int clients = 64, updates = 1000;
    const WriteCounts counts =
        updateConcurrently(rows, clients, updates, [&](int) { return signedOn(port); });
    expectNothingLostOrDoubled(*direct, rows, counts, qint64(clients) * updates);
}

INSTANTIATE_TEST_SUITE_P(Engines, LoadTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
