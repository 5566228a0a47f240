// The host's form: a window with OnCreate/OnShow/OnClose events, shown embedded or modal.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>

#include <functional>

namespace host {

// Modal results of the host's buttons.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class QUENDAL_WIDGETS_EXPORT TForm : public QDialog {
    Q_OBJECT
public:
    // The owner is not the Qt parent: a form owned by the application is a top-level window.
    explicit TForm(QObject* owner = nullptr);

    int Tag = 0;
    std::function<void(QObject* sender)> OnCreate;
    std::function<void(QObject* sender)> OnShow;
    std::function<void(QObject* sender)> OnClose;

    QObject* Owner() const { return owner_; }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Sets the size of the client area, as a form description gives it: the area below the
    // form's menu bar.
    void SetClientSize(int width, int height);

    // Runs OnCreate; the creator calls it once the form is stored where others can reach it.
    virtual void AfterConstruction();

    // Shows the form modally through the host's dialog sink and returns its modal result.
    int ShowModal();
    // Ends a modal form with the given result.
    void SetModalResult(int result) { done(result); }
    // Closes the form: a modal one ends with mrCancel.
    void Close();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QObject* owner_;
};

} // namespace host
