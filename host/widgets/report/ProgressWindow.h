// What the user sees while long report work runs: the wait cursor, the progress window with its
// Cancel button.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace host {

// Shows the wait cursor while work that the user waits for runs.
class TfrxWaitCursor {
public:
    TfrxWaitCursor();
    ~TfrxWaitCursor();
    TfrxWaitCursor(const TfrxWaitCursor&) = delete;
    TfrxWaitCursor& operator=(const TfrxWaitCursor&) = delete;
};

// Shown over `parent` (none: no window) once the work takes a moment. The bar moves by whole
// percents, so that long work does not spend its time redrawing it; Cancel stops the work at
// the next step it reports, which raises EAbort after `onCancel`.
class TfrxProgressWindow {
public:
    TfrxProgressWindow(const QString& caption, QWidget* parent,
                       std::function<void()> onCancel = {});
    ~TfrxProgressWindow();
    TfrxProgressWindow(const TfrxProgressWindow&) = delete;
    TfrxProgressWindow& operator=(const TfrxProgressWindow&) = delete;

    void step(int done, int total);

private:
    std::unique_ptr<QProgressDialog> window_;
    std::function<void()> onCancel_;
    int shown_ = -1;
};

} // namespace host
