// The reads of several calculations in one round trip: a recording pass runs each calculation
// with every read answered empty and nothing sent, the reads go to the server as one batch, and
// the real pass takes the answers in order while it asks the same.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/quendal_core_export.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

namespace host {

class TDataSet;

class QUENDAL_CORE_EXPORT RequestReplay {
public:
    // Becomes the replay of this thread, recording; the one before comes back at the end.
    RequestReplay();
    ~RequestReplay();
    RequestReplay(const RequestReplay&) = delete;
    RequestReplay& operator=(const RequestReplay&) = delete;

    // The replay of this thread, if one runs.
    static RequestReplay* active();
    // Whether it is still recording, so that nothing reaches a server.
    bool recording() const { return recording_; }

    // What the connections hand out while the replay runs: `server` as the replay sees it.
    std::shared_ptr<appserver::AppServer>
    standIn(const std::shared_ptr<appserver::AppServer>& server);

    // Thrown while recording by a request that is no read (a call, an apply): the calculation
    // that makes it cannot be recorded.
    struct NotRecordable {};

    // How many reads have been recorded.
    std::size_t recordedReads() const { return recorded_.size(); }
    // Keeps the reads recorded so far; send() leaves out those recorded after the last keep, of
    // a calculation that could not be recorded whole.
    void keep() { kept_ = recorded_.size(); }

    // A dataset opened on an empty answer while recording; it is closed before the real pass.
    void openedWhileRecording(TDataSet* dataSet);

    // Sends the reads recorded, one batch per server, and starts taking their answers.
    void send();
    // The same, but the reads wait for the next change applied through a stand-in, and travel
    // in its batch after it: they read what the change is about to store.
    void sendWithNextChange();
    // Whether a read of the real pass was not the one recorded in its place: from then on reads
    // go to the server one by one, and the calculations depend on earlier answers.
    bool diverged() const { return diverged_; }

private:
    class StandIn;
    struct Recorded {
        appserver::AppServer* server;
        appserver::OpenRequest request;
        appserver::BatchAnswer answer;
    };
    appserver::BatchedResult read(appserver::AppServer& server,
                                  const appserver::OpenRequest& request);
    QVariantMap apply(appserver::AppServer& server, const appserver::ApplyRequest& change);
    void endRecording();
    // Sends the reads kept, one batch per server; `lead` goes first in the batch of `leader`,
    // and its answer is returned.
    appserver::BatchAnswer sendReads(appserver::AppServer* leader,
                                     const appserver::BatchRequest* lead);

    RequestReplay* previous_;
    bool recording_ = true;
    bool diverged_ = false;
    bool changePending_ = false; // the reads wait for a change to travel with
    std::vector<Recorded> recorded_;
    std::size_t kept_ = 0;
    std::size_t next_ = 0; // the answer the next read of the real pass takes
    std::vector<std::shared_ptr<StandIn>> standIns_;
    QList<QPointer<TDataSet>> openedEmpty_;
};

} // namespace host
