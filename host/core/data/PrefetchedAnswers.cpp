/*
 * Wraps an application server and holds answers fetched in one batch at construction. openBatched
 * and call first look for an unused answer to the same request and go to the server when none is
 * left; the other requests pass straight through. Requests and answers sit in parallel vectors,
 * paired by index, and an answer leaves its slot when handed out. An error among the answers is
 * thrown only when it is taken.
 */
#include "host/core/data/PrefetchedAnswers.h"

#include "host/core/data/SameRequest.h"

namespace host {

namespace {

// A read never matches a call: get_if gives null for the alternative not held, and the result is
// then false.
bool same(const appserver::BatchRequest& a, const appserver::BatchRequest& b) {
    if (const auto* read = std::get_if<appserver::OpenRequest>(&a)) {
        const auto* other = std::get_if<appserver::OpenRequest>(&b);
        return other && sameRead(*read, *other);
    }
    const auto* call = std::get_if<appserver::CallRequest>(&a);
    const auto* other = std::get_if<appserver::CallRequest>(&b);
    return call && other && sameCall(*call, *other); // a change is never sent ahead
}

} // namespace

PrefetchedAnswers::PrefetchedAnswers(std::shared_ptr<appserver::AppServer> server,
                                     std::vector<appserver::BatchRequest> requests)
    : server_(std::move(server)), requests_(std::move(requests)) {
    // Reads the member because the parameter has been moved from. Answers keep the order of the
    // batch, which take() relies on.
    for (appserver::BatchAnswer& answer : server_->batch(requests_))
        answers_.emplace_back(std::move(answer));
}

std::optional<appserver::BatchAnswer>
PrefetchedAnswers::take(const appserver::BatchRequest& request) {
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        // The slot is reset, not just moved from, since a moved-from optional still holds a value.
        // A request listed twice can thus be answered twice, then no more.
        if (answers_[i] && same(requests_[i], request))
            return std::exchange(answers_[i], std::nullopt);
    }
    return std::nullopt;
}

appserver::SessionInfo PrefetchedAnswers::signOn(const appserver::SignOn& credentials) {
    return server_->signOn(credentials);
}

appserver::ResultSet PrefetchedAnswers::open(const QString& serverName, const QString& provider,
                                             const QString& commandText,
                                             const appserver::Params& params) {
    return server_->open(serverName, provider, commandText, params);
}

appserver::BatchedResult PrefetchedAnswers::openBatched(const QString& serverName,
                                                        const QString& provider,
                                                        const QString& commandText,
                                                        const appserver::Params& params,
                                                        int firstRows) {
    if (std::optional<appserver::BatchAnswer> answer =
            take(appserver::OpenRequest{serverName, provider, commandText, params, firstRows})) {
        if (answer->error)
            throw *answer->error;
        return std::move(answer->opened);
    }
    return server_->openBatched(serverName, provider, commandText, params, firstRows);
}

QVariantMap PrefetchedAnswers::apply(const QString& serverName, const QString& provider,
                                     const appserver::RowChange& change) {
    return server_->apply(serverName, provider, change);
}

QVariant PrefetchedAnswers::call(const QString& serverName, const QString& method,
                                 QVariantList& args) {
    // args is the key of the look-up first and receives the answer's arguments afterwards; a
    // stored error leaves it unchanged.
    if (std::optional<appserver::BatchAnswer> answer =
            take(appserver::CallRequest{serverName, method, args})) {
        if (answer->error)
            throw *answer->error;
        args = std::move(answer->args);
        return std::move(answer->value);
    }
    return server_->call(serverName, method, args);
}

std::vector<appserver::BatchAnswer>
PrefetchedAnswers::batch(const std::vector<appserver::BatchRequest>& requests) {
    return server_->batch(requests);
}

} // namespace host
