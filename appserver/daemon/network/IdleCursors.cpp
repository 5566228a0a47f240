#include "network/IdleCursors.h"

#include <appserver/protocol/Variants.h>

#include <optional>
#include <type_traits>

namespace appserver::daemon {
namespace {

using Clock = std::chrono::steady_clock;

// Rows read at a time while settling, between looks at the limit: as many as a fetch reads, which
// the engine's own bound on one read's rows allows.
constexpr int settleBatch = 256;

} // namespace

struct IdleCursors::State {
    std::mutex mutex;
    std::unique_ptr<RowCursor> rows; // null once it has given its last row, or was settled
    std::shared_ptr<void> place;
    QList<Row> kept;              // read ahead, not fetched yet
    std::optional<Error> failure; // what the next fetch says instead of rows
    Clock::time_point lastRead = Clock::now();
    qint64 limit = 0;

    void finish() {
        rows.reset();
        place.reset();
    }

    // Reads the rest into `kept` and ends the cursor's transaction.
    void settle(std::chrono::milliseconds idle) {
        qint64 size = 0;
        for (const Row& row : kept)
            size += protocol::encodedSizeBound(row);
        try {
            for (;;) {
                const QList<Row> batch = rows->next(settleBatch);
                for (const Row& row : batch)
                    size += protocol::encodedSizeBound(row);
                if (size > limit) {
                    kept.clear();
                    failure = Error(
                        Error::Kind::Refused,
                        QStringLiteral("Las filas que faltaban por leer ocupan más de %1 bytes y "
                                       "el servidor de aplicaciones no las guarda más de %2 s sin "
                                       "que se lean; vuelva a abrir los datos.")
                            .arg(limit)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(idle).count()));
                    break;
                }
                kept += batch;
                if (batch.size() < settleBatch)
                    break;
            }
        } catch (const Error& error) {
            kept.clear();
            failure = error;
        }
        finish();
    }
};

class IdleCursors::Watched final : public RowCursor {
public:
    explicit Watched(std::shared_ptr<State> state) : state_(std::move(state)) {}

    QList<Row> next(int count) override {
        const std::lock_guard lock(state_->mutex);
        QList<Row> rows = takeKept(count);
        if (rows.size() < count && state_->rows)
            rows += fromCursor(count - int(rows.size()),
                               [&](int wanted) { return state_->rows->next(wanted); });
        return rows;
    }

    // Rows still with the engine go straight into the sink; rows read ahead, as rows.
    int nextInto(int count, RowSink& sink) override {
        const std::lock_guard lock(state_->mutex);
        const QList<Row> kept = takeKept(count);
        deliver(kept, sink);
        int given = int(kept.size());
        if (given < count && state_->rows)
            given += fromCursor(count - given,
                                [&](int wanted) { return state_->rows->nextInto(wanted, sink); });
        return given;
    }

private:
    // Up to `count` of the rows read ahead, once the fetch has been noted; throws what the
    // settling met instead.
    QList<Row> takeKept(int count) {
        state_->lastRead = Clock::now();
        if (state_->failure) {
            const Error failure = *std::exchange(state_->failure, std::nullopt);
            throw failure;
        }
        const qsizetype taken = std::min<qsizetype>(count, state_->kept.size());
        QList<Row> rows = state_->kept.mid(0, taken);
        state_->kept.remove(0, taken);
        return rows;
    }

    // Reads `wanted` rows from the cursor with `read`, which returns them or their number; a
    // cursor that gives fewer, or fails, is finished.
    template <typename Read> std::invoke_result_t<Read&, int> fromCursor(int wanted, Read read) {
        try {
            auto rows = read(wanted);
            if (sizeOf(rows) < wanted)
                state_->finish();
            return rows;
        } catch (...) {
            state_->finish();
            throw;
        }
    }

    static int sizeOf(const QList<Row>& rows) { return int(rows.size()); }
    static int sizeOf(int count) { return count; }

    std::shared_ptr<State> state_;
};

IdleCursors::IdleCursors(std::chrono::milliseconds idle) : idle_(idle) {}

IdleCursors::~IdleCursors() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (sweeper_.joinable())
        sweeper_.join();
}

std::unique_ptr<RowCursor> IdleCursors::watch(std::unique_ptr<RowCursor> rows,
                                              std::shared_ptr<void> place, qint64 limit) {
    auto state = std::make_shared<State>();
    state->rows = std::move(rows);
    state->place = std::move(place);
    state->limit = limit;
    const std::lock_guard lock(mutex_);
    watched_.push_back(state);
    if (!sweeper_.joinable())
        sweeper_ = std::thread([this] { sweep(); });
    return std::make_unique<Watched>(std::move(state));
}

// Looks at the cursors a few times per idle period; one being read is left alone.
void IdleCursors::sweep() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, idle_ / 4, [this] { return stopping_; })) {
        std::vector<std::shared_ptr<State>> live;
        std::vector<std::weak_ptr<State>> still;
        for (const std::weak_ptr<State>& watched : watched_)
            if (std::shared_ptr<State> state = watched.lock()) {
                still.push_back(state);
                live.push_back(std::move(state));
            }
        watched_ = std::move(still);
        lock.unlock();
        for (const std::shared_ptr<State>& state : live) {
            const std::unique_lock held(state->mutex, std::try_to_lock);
            if (held && state->rows && Clock::now() - state->lastRead >= idle_)
                state->settle(idle_);
        }
        lock.lock();
    }
}

} // namespace appserver::daemon
