#include "network/Dispatcher.h"

#include "configuration/ServedDatabase.h"

#include <appserver/protocol/Types.h>

#include <QThread>

#include <algorithm>

namespace appserver::daemon {
namespace {

// As many workers as cores, unless configured.
int requestWorkers(const DaemonConfig& config) {
    return config.workers > 0 ? config.workers : std::max(2, QThread::idealThreadCount());
}

// The rows of the replies that every worker collects at once take 32 MiB at most, each reply's
// at least 1 MiB and at most a frame: the daemon's memory stays bounded with every worker busy.
qint64 resultLimit(const DaemonConfig& config) {
    constexpr qint64 mebibyte = 1024 * 1024;
    return std::clamp(32 * mebibyte / requestWorkers(config), mebibyte, config.maxFrame);
}

// A quarter of the cores, at most four: each hash holds 64 MiB while it runs.
int passwordWorkers(const DaemonConfig& config) {
    return config.signOnWorkers > 0 ? config.signOnWorkers
                                    : std::clamp(QThread::idealThreadCount() / 4, 1, 4);
}

// How often the users are read again: a disabled user's sessions end within this time.
constexpr std::chrono::milliseconds usersInterval{250};

// Whom a request other than a sign-on is for: a request without a user is refused at once.
JobOwner ownerOf(const std::optional<Identity>& identity, const QString& address) {
    return {identity ? identity->user : QString(), address};
}

// Whom a sign-on is for; one that cannot be read is refused by its worker with the reason.
JobOwner signingOn(const protocol::Request& request, const QString& address) {
    try {
        return {protocol::decodeSignOn(request.arguments).user, address};
    } catch (const Error&) {
        return {QString(), address};
    }
}

void deliver(QObject* receiver, std::function<void(Outcome)> done, Outcome outcome) {
    QMetaObject::invokeMethod(
        receiver,
        [done = std::move(done), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        },
        Qt::QueuedConnection);
}

} // namespace

Dispatcher::Dispatcher(const DaemonConfig& config)
    : maxFrame_(config.maxFrame),
      users_([&config] { return openUsers(config.database); }, usersInterval),
      cursorLimit_(std::make_shared<CursorLimit>(
          config.maxCursors >= 0 ? config.maxCursors
                                 : CursorLimit::fromDescriptors(config.maxConnections))),
      requests_(
          requestWorkers(config),
          [&config, this] {
              return std::make_unique<RequestHandler>(openServer(config.database),
                                                      config.statementTimeout, config.maxFrame,
                                                      resultLimit(config), cursorLimit_);
          },
          Shares::fairPartOf(requestWorkers(config))),
      signOns_(
          passwordWorkers(config),
          [&config] { return std::make_unique<Authenticator>(openUsers(config.database)); },
          // the throttle lets few sign-ons of a user or an address through at once
          Shares{passwordWorkers(config), passwordWorkers(config)}) {}

void Dispatcher::dispatch(const protocol::Request& request, const std::optional<Identity>& identity,
                          const QString& address, QDeadlineTimer deadline, SessionCursors& cursors,
                          QObject* receiver, std::function<void(Outcome)> done,
                          std::shared_ptr<CallProgress> progress) {
    if (request.operation == protocol::Operation::SignOn) {
        signOns_.post(
            [this, request, deadline, receiver,
             done = std::move(done)](Authenticator& authenticator) mutable {
                deliver(receiver, std::move(done),
                        answer(request, deadline, maxFrame_,
                               [&](auto, Outcome& outcome, QByteArray& result) {
                                   const SignOn credentials =
                                       protocol::decodeSignOn(request.arguments);
                                   outcome.signedOn = authenticator.signOn(credentials);
                                   result.append(protocol::encode(SessionInfo{
                                       outcome.signedOn->user, outcome.signedOn->userType,
                                       credentials.company}));
                               }));
            },
            signingOn(request, address));
        return;
    }
    requests_.post(
        [request, identity, deadline, &cursors, receiver, done = std::move(done),
         progress = std::move(progress)](RequestHandler& handler) mutable {
            deliver(receiver, std::move(done),
                    handler.handle(request, identity, deadline, cursors, progress.get()));
        },
        ownerOf(identity, address));
}

std::optional<Outcome> Dispatcher::runHere(const protocol::Request& request,
                                           const std::optional<Identity>& identity,
                                           const QString& address, QDeadlineTimer deadline,
                                           SessionCursors& cursors) {
    std::optional<Outcome> outcome;
    requests_.runHere(
        [&](RequestHandler& handler) {
            outcome = handler.handle(request, identity, deadline, cursors);
        },
        ownerOf(identity, address));
    return outcome;
}

} // namespace appserver::daemon
