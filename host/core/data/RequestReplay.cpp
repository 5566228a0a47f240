/*
 * Runs calculations twice so that their reads share round trips. In the first pass a StandIn hands
 * each read to read(), which notes it and answers empty; endRecording() then drops the reads after
 * the last keep, and sendReads() fetches the others, one batch per server. In the second pass
 * read() gives out the stored answers in recorded order while each request equals the one in its
 * place, and asks the server directly from the first mismatch on. After sendWithNextChange() the
 * batch waits for the first apply() or read() that follows.
 */
#include "host/core/data/RequestReplay.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/SameRequest.h"

#include <algorithm>
#include <limits>

namespace host {

namespace {

thread_local RequestReplay* current = nullptr;

} // namespace

// A server as the calculations see it during the replay: reads go through the replay, anything
// else waits for the real pass.
class RequestReplay::StandIn final : public appserver::AppServer {
public:
    StandIn(RequestReplay& replay, std::shared_ptr<appserver::AppServer> server)
        : replay_(replay), server_(std::move(server)) {}

    const std::shared_ptr<appserver::AppServer>& server() const { return server_; }

    appserver::SessionInfo signOn(const appserver::SignOn& credentials) override {
        return real().signOn(credentials);
    }
    appserver::ResultSet open(const QString& serverName, const QString& provider,
                              const QString& commandText,
                              const appserver::Params& params) override {
        // The maximum asks for all rows at once. sameRead() compares firstRows too, so a read
        // recorded here does not match an openBatched() of the same text with a smaller count.
        appserver::BatchedResult result = replay_.read(
            *server_, {serverName, provider, commandText, params, std::numeric_limits<int>::max()});
        while (result.rest) {
            QList<appserver::Row> rows = result.rest->next(std::numeric_limits<int>::max());
            if (rows.isEmpty())
                break;
            result.first.rows += std::move(rows);
        }
        return std::move(result.first);
    }
    appserver::BatchedResult openBatched(const QString& serverName, const QString& provider,
                                         const QString& commandText,
                                         const appserver::Params& params, int firstRows) override {
        return replay_.read(*server_, {serverName, provider, commandText, params, firstRows});
    }
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const appserver::RowChange& change) override {
        // A change has no empty answer that a calculation could go on with, so recording stops
        // here by exception.
        if (replay_.recording())
            throw NotRecordable{};
        return replay_.apply(*server_, {serverName, provider, change});
    }
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override {
        return real().call(serverName, method, args);
    }
    std::vector<appserver::BatchAnswer>
    batch(const std::vector<appserver::BatchRequest>& requests) override {
        return real().batch(requests);
    }

private:
    appserver::AppServer& real() {
        if (replay_.recording())
            throw NotRecordable{};
        return *server_;
    }

    RequestReplay& replay_;
    std::shared_ptr<appserver::AppServer> server_;
};

// Replays nest: each remembers the one before it and puts it back, so they must end in reverse
// order, on the thread that made them.
RequestReplay::RequestReplay() : previous_(current) {
    current = this;
}

RequestReplay::~RequestReplay() {
    current = previous_;
}

RequestReplay* RequestReplay::active() {
    return current;
}

std::shared_ptr<appserver::AppServer>
RequestReplay::standIn(const std::shared_ptr<appserver::AppServer>& server) {
    for (const std::shared_ptr<StandIn>& known : standIns_) {
        if (known->server() == server)
            return known;
    }
    return standIns_.emplace_back(std::make_shared<StandIn>(*this, server));
}

appserver::BatchedResult RequestReplay::read(appserver::AppServer& server,
                                             const appserver::OpenRequest& request) {
    if (recording_) {
        recorded_.push_back({&server, request, {}});
        return {};
    }
    if (changePending_) { // no change came: the reads travel alone
        changePending_ = false;
        sendReads(nullptr, nullptr);
    }
    // Only the read at next_ is compared. With A, B, C recorded and A, C asked, A gets its answer,
    // C is held against B, and from there the answers left are not used.
    if (!diverged_ && next_ < recorded_.size() && recorded_[next_].server == &server &&
        sameRead(recorded_[next_].request, request)) {
        // next_ moves on before an error is thrown, so a calculation that catches it gets the
        // following answer for its next read.
        appserver::BatchAnswer answer = std::move(recorded_[next_++].answer);
        if (answer.error)
            throw *answer.error;
        return std::move(answer.opened);
    }
    diverged_ = true;
    return server.openBatched(request.serverName, request.provider, request.commandText,
                              request.params, request.firstRows);
}

QVariantMap RequestReplay::apply(appserver::AppServer& server,
                                 const appserver::ApplyRequest& change) {
    if (!changePending_)
        return server.apply(change.serverName, change.provider, change.change);
    // Cleared first, so only the first change carries the reads; later ones go straight to their
    // server.
    changePending_ = false;
    const appserver::BatchRequest lead = change;
    appserver::BatchAnswer answer = sendReads(&server, &lead);
    if (answer.error)
        throw *answer.error;
    return std::move(answer.stored);
}

void RequestReplay::openedWhileRecording(TDataSet* dataSet) {
    openedEmpty_.append(dataSet);
}

void RequestReplay::endRecording() {
    recording_ = false;
    // The pointer is null for a dataset destroyed since it was opened.
    for (const QPointer<TDataSet>& dataSet : std::as_const(openedEmpty_)) {
        if (dataSet)
            dataSet->Close();
    }
    openedEmpty_.clear();
    // With 5 reads recorded and 3 kept, the last 2 go. Without any keep() no read is left to send.
    recorded_.resize(kept_);
}

void RequestReplay::send() {
    endRecording();
    sendReads(nullptr, nullptr);
}

void RequestReplay::sendWithNextChange() {
    endRecording();
    changePending_ = true;
}

appserver::BatchAnswer RequestReplay::sendReads(appserver::AppServer* leader,
                                                const appserver::BatchRequest* lead) {
    // The leader comes first, so its change is sent before any other server is read.
    std::vector<appserver::AppServer*> servers;
    if (leader)
        servers.push_back(leader);
    for (const Recorded& recorded : recorded_) {
        if (std::find(servers.begin(), servers.end(), recorded.server) == servers.end())
            servers.push_back(recorded.server);
    }
    appserver::BatchAnswer led;
    for (appserver::AppServer* server : servers) {
        std::vector<std::size_t> mine;
        std::vector<appserver::BatchRequest> requests;
        if (server == leader)
            requests.push_back(*lead);
        // 1 when the change leads this batch, otherwise 0. For reads on servers X, Y, X with X
        // leading, the batch is change, read 0, read 2; mine is {0, 2}, and answers[1] and
        // answers[2] go to those reads.
        const std::size_t first = requests.size();
        for (std::size_t i = 0; i < recorded_.size(); ++i) {
            if (recorded_[i].server == server) {
                mine.push_back(i);
                requests.emplace_back(recorded_[i].request);
            }
        }
        try {
            std::vector<appserver::BatchAnswer> answers = server->batch(requests);
            if (first > 0)
                led = std::move(answers[0]);
            for (std::size_t i = 0; i < mine.size(); ++i)
                recorded_[mine[i]].answer = std::move(answers[first + i]);
        } catch (const appserver::Error& error) {
            // A failed batch is stored as the answer of everything in it and thrown when that
            // answer is taken; the other servers still get their batches.
            if (first > 0)
                led.error = error;
            for (const std::size_t i : mine)
                recorded_[i].answer.error = error;
        }
    }
    return led;
}

} // namespace host
