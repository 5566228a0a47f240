/*
 * Keeps the cursors in a small vector ordered by last read, which lookups scan by number and
 * evictions shorten from the front.
 */
#include "network/SessionCursors.h"

#include <algorithm>

namespace appserver::daemon {
namespace {

// Each holds a read transaction open on a connection of its own.
constexpr std::size_t maxKept = 4;

} // namespace

quint64 SessionCursors::keep(std::unique_ptr<RowCursor> rows, const QString& provider) {
    // Erasing the front entry also destroys the RowCursor it owns.
    if (kept_.size() >= maxKept)
        kept_.erase(kept_.begin());
    // The first number is 1, and none repeats until this object is assigned afresh.
    kept_.push_back({++last_, provider, std::move(rows), {}, false});
    return last_;
}

std::vector<SessionCursors::Cursor>::iterator SessionCursors::find(quint64 number) {
    return std::find_if(kept_.begin(), kept_.end(),
                        [number](const Cursor& cursor) { return cursor.number == number; });
}

SessionCursors::Cursor& SessionCursors::at(quint64 number) {
    const auto it = find(number);
    if (it == kept_.end())
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("El resto de las filas ya no está disponible en el servidor de "
                                   "aplicaciones; vuelva a abrir los datos."));
    // Reading 2 in 1, 2, 3 leaves 1, 3, 2; references returned earlier may then name another
    // cursor.
    std::rotate(it, it + 1, kept_.end()); // now the one read last
    return kept_.back();
}

void SessionCursors::release(quint64 number) {
    // An unknown number is ignored here, whereas at() throws.
    if (const auto it = find(number); it != kept_.end())
        kept_.erase(it);
}

} // namespace appserver::daemon
