// Row-level security that shows each reader connection the rows of the session it serves.
//
// The policies compare each row with the entry of table GN_LECTO for the reader's own server
// process, known by its server's start time and its number there: the companies it may see, its
// user code, or everything for the trusted local user. Only the server's writer writes GN_LECTO,
// on the primary, from a connection of its own; the reader can neither read nor change it, and no
// setting, role or function it can reach changes what the policies compare. A reader without an
// entry sees no row.
//
// A reader on a standby reads its entry once the standby has replayed it: before its first
// statement after the entry changes, and after each change the writers of this process commit,
// it waits until the standby's replay has reached them, so that it neither reads by an entry
// of a former session nor misses what its session saved.
#pragma once

#include "PostgresConnection.h"

#include <appserver/SessionServer.h>

namespace appserver::postgres {

class RowSecurity {
public:
    RowSecurity(Connection& owner, Connection& reader) : owner_(owner), reader_(reader) {}

    // The statements that install, as the tables' owner, GN_LECTO, the functions the policies
    // call and a policy on every table with a COD_EMPR or COD_USUA column (the sign-on tables
    // apart). Running them again adds only what is missing, such as the policy of a new table.
    static QString installation();
    // The statements that drop, as the tables' owner, the policies the installation made. A
    // policy names its table's privileges by the table's number, which a database restored from
    // a copy does not keep: the installation then makes them again.
    static QString removal();

    // Runs the installation when `owner` is the tables' owner, or else requires that it has been
    // run, and drops the entries of processes that are gone on the primary and, when the reader
    // is on a standby, on that standby, whose processes `writer` lists there. Throws
    // Error(Database) on failure, when nothing is installed, or when the reader on `reader` could
    // see past the policies: as a role that bypasses them, owns a table, can become such a role,
    // or can read a view (views read as their owner).
    void install(const Login& writer);

    // Makes the reader's next statements see the rows of `who`, and on a standby what this
    // process's writers committed. Writes GN_LECTO only when the reader's process or the
    // identity differ from the last time. Throws Error(Timeout) when a standby stays too far
    // behind the primary.
    void showRowsTo(const Identity& who);
    // Whether the reader still runs in the process last shown: a lost connection is replaced
    // by a new process, which sees nothing until it is shown again.
    bool shownToReader();

    // Notes how far the primary's log reached after `writer` committed a change, for the
    // readers on a standby to wait for.
    static void noteWrite(Connection& writer);

private:
    void requireEnforced();
    void learnReadersServer();
    void cleanUpStandby(const Login& writer);
    void show(const Identity& who);
    void awaitReplay(quint64 position);

    Connection& owner_;
    Connection& reader_;
    quint64 shownSession_ = 0;
    QString shownKey_;
    quint64 learnedSession_ = 0; // the reader's process that the next two describe
    QString serverStart_;        // of the reader's server
    bool onStandby_ = false;     // the reader's server replays the primary's log
    quint64 entryWritten_ = 0;   // where the primary's log ended after the reader's entry
    quint64 replayed_ = 0;       // how far the standby is known to have replayed
};

} // namespace appserver::postgres
