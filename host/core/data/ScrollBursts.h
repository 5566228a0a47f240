// The bursts of cursor moves that data sources hold back from their controls.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace host {

class TDataSource;

// Ends every burst of moves when the event loop runs again or the user's input arrives, so that
// code walking many records has the controls show only where it ended, while a key or a click
// has its result shown at once. One for the application.
class ScrollBursts final : public QObject {
public:
    // Null without an application object: then no move is held back.
    static ScrollBursts* instance();

    // `source` counts moves from now on; its burst ends with everyone else's.
    void started(TDataSource& source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScrollBursts(QObject* application);
    void endAll();

    QList<QPointer<TDataSource>> sources_;
    bool endPosted_ = false;
};

} // namespace host
