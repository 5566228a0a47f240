// Plays the user who presses Cancel in the progress window of fetching every record, once the
// first further records have come, and notes what the window showed.
#pragma once

#include "host/core/data/DataSource.h"

#include <QProgressDialog>
#include <QStringList>
#include <QWidget>

class CancelsTheFetch final : public host::TDataLink {
public:
    // The progress window is looked for among the children of `owner`.
    explicit CancelsTheFetch(QWidget& owner) : owner_(owner) {}

    QStringList labels;
    Qt::WindowModality modality = Qt::NonModal;

protected:
    void RecordsFetched() override {
        auto* window = owner_.findChild<QProgressDialog*>();
        if (!window)
            return;
        labels << window->labelText();
        modality = window->windowModality();
        window->cancel();
    }

private:
    QWidget& owner_;
};
