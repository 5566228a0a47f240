/*
 * Keeps the single application pointer that modules reach through Application(), frees adopted
 * forms and shows errors in message boxes.
 */
#include "host/core/Application.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"

namespace host {

namespace {
TApplication* theApplication = nullptr;
}

TApplication::TApplication() {
    setObjectName(QStringLiteral("Application"));
    theApplication = this;
}

TApplication::~TApplication() {
    // Forms deleted earlier have turned into null pointers, and deleting null does nothing.
    for (const QPointer<QObject>& object : std::as_const(adopted_))
        delete object.data();
    if (theApplication == this)
        theApplication = nullptr;
}

void TApplication::adopt(QObject* object) {
    // A child object is already freed by Qt's parent ownership.
    if (object->parent() != this)
        adopted_.append(object);
}

void TApplication::ShowException(const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error))
        return;
    if (const auto* hostError = dynamic_cast<const Exception*>(&error)) {
        MessageDlg(hostError->message(), MsgType::Error, MsgButton::OK);
        return;
    }
    MessageDlg(QString::fromUtf8(error.what()), MsgType::Error, MsgButton::OK);
}

void TApplication::HandleException() {
    try {
        // Rethrows the current exception to find its type; with none active, this would end the
        // program.
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        MessageDlg(QStringLiteral("Error inesperado"), MsgType::Error, MsgButton::OK);
    }
}

TApplication* Application() {
    return theApplication;
}

} // namespace host
