/*
 * Carries one request through to a reply frame: handle() sets the time limit and caller on the
 * back end, run() decodes the arguments and calls the operation, and the result or error is
 * encoded under the request's id. Errors of the operation become replies instead of leaving
 * handle(). A sign-on also marks the Outcome, so that the session learns its new user or counts a
 * refusal.
 */
#include "RequestHandler.h"

#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Types.h>
#include <appserver/protocol/Variants.h>

#include <QDebug>

namespace appserver::daemon {

using protocol::Operation;

RequestHandler::RequestHandler(BackEnd& backEnd, std::chrono::milliseconds statementTimeout,
                               qint64 maxFrame)
    : backEnd_(backEnd), authenticator_(backEnd.users()), statementTimeout_(statementTimeout),
      maxFrame_(maxFrame) {}

Outcome RequestHandler::handle(const protocol::Request& request, QDeadlineTimer deadline,
                               const Caller& caller) {
    Outcome outcome;
    protocol::Reply reply{request.id, {}, std::nullopt};
    try {
        // The deadline must be a finite one: remainingTime() gives 0 once it has passed but -1 for
        // one that never expires, and both are refused here.
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0)
            throw Error(Error::Kind::Timeout,
                        QStringLiteral("El plazo de la solicitud venció antes de atenderla."));
        // Set anew for each request, as the back end is shared. With a limit of 30 s and 5 s left,
        // statements get 5 s.
        backEnd_.setStatementTimeout(std::min(statementTimeout_, left));
        backEnd_.setCaller(caller);
        reply.result = run(request, outcome);
    } catch (const Error& error) {
        reply = protocol::failed(request.id, error);
        // Other failures of a sign-on, such as a timeout, do not count as a refusal.
        outcome.signOnRefused =
            request.operation == Operation::SignOn && error.kind() == Error::Kind::Auth;
    } catch (const std::exception& error) {
        // The details go to the log only; the client gets a general message.
        qWarning().noquote() << "Error interno al atender una solicitud:" << error.what();
        reply = protocol::failed(
            request.id, Error(Error::Kind::Database,
                              QStringLiteral("Error interno del servidor de aplicaciones.")));
    }
    try {
        // Encoded outside the first try, so that the size limit covers results and errors alike.
        outcome.frame = protocol::toFrame(protocol::encode(reply), maxFrame_);
    } catch (const protocol::FrameTooLarge& tooLarge) {
        outcome.frame = protocol::toFrame(
            protocol::encode(protocol::failed(
                request.id,
                Error(Error::Kind::Refused, QStringLiteral("La respuesta no cabe en un mensaje: %1")
                                                .arg(tooLarge.message())))),
            maxFrame_);
    }
    return outcome;
}

QCborValue RequestHandler::run(const protocol::Request& request, Outcome& outcome) {
    AppServer& server = backEnd_.server();
    switch (request.operation) {
    case Operation::SignOn: {
        const SessionInfo session =
            authenticator_.signOn(protocol::decodeSignOn(request.arguments));
        outcome.signedOn = session;
        return protocol::encode(session);
    }
    case Operation::Open: {
        const auto arguments = protocol::decodeOpenArguments(request.arguments);
        return protocol::encode(server.open(arguments.serverName, arguments.provider,
                                            arguments.commandText, arguments.params));
    }
    case Operation::Apply: {
        const auto arguments = protocol::decodeApplyArguments(request.arguments);
        return protocol::encodeMap(
            server.apply(arguments.serverName, arguments.provider, arguments.change));
    }
    case Operation::Call: {
        auto arguments = protocol::decodeCallArguments(request.arguments);
        // Must run before the reply is built: arguments.args is sent back as the method left it.
        const QVariant value = server.call(arguments.serverName, arguments.method, arguments.args);
        return protocol::encode(protocol::CallResult{value, arguments.args});
    }
    }
    // Reached only by an operation outside the cases above.
    return {};
}

} // namespace appserver::daemon
