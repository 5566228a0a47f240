// The cursors of one session's results opened in batches, by number. A session keeps a few: one
// more gives up the one it read longest ago. Used by one thread at a time.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/protocol/Rows.h>

#include <memory>
#include <vector>

namespace appserver::daemon {

class SessionCursors {
public:
    struct Cursor {
        quint64 number = 0;
        QString provider; // for the log
        std::unique_ptr<RowCursor> rows;
        protocol::WrittenRows ahead; // read and written, and left for the next fetch
        bool read = false;           // `rows` has given its last row
    };

    // Keeps `rows`, the rest of a result of `provider`, and returns the cursor's number.
    quint64 keep(std::unique_ptr<RowCursor> rows, const QString& provider);
    // The cursor of that number; Error(NotFound) once it is given up.
    Cursor& at(quint64 number);
    // Gives the cursor up, if it is still kept.
    void release(quint64 number);

private:
    std::vector<Cursor>::iterator find(quint64 number);

    quint64 last_ = 0;
    std::vector<Cursor> kept_; // the one read longest ago first
};

} // namespace appserver::daemon
