/*
 * Runs a callback and turns whatever it throws into a report and a false result. The application
 * object does the reporting when there is one; otherwise the error is sorted here and shown
 * through MessageDlg.
 */
#include "host/core/ErrorReport.h"

#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"

namespace host {

bool guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        if (TApplication* app = Application()) {
            // Called inside the catch block, while the exception is still the current one.
            app->HandleException();
        } else {
            try {
                // Rethrows the current exception so that the handlers below can sort it by type.
                // They run from derived to base: EAbort is an Exception and would show a message
                // if it were caught second.
                throw;
            } catch (const EAbort&) {
            } catch (const Exception& error) {
                MessageDlg(error.message(), MsgType::Error, OK);
            } catch (const std::exception& error) {
                MessageDlg(QString::fromUtf8(error.what()), MsgType::Error, OK);
            } catch (...) {
                MessageDlg(QStringLiteral("Error inesperado"), MsgType::Error, OK);
            }
        }
        return false;
    }
}

} // namespace host
