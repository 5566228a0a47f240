// Reading the rest of a dataset's opening while the user does nothing with it.
#pragma once

#include <QObject>
#include <QTimer>

namespace host {

class TDataSet;

// An opening that has not delivered every record keeps a statement, and with it a transaction,
// open on the server: on SQLite that holds back the checkpoint of the write-ahead log, on
// PostgreSQL the vacuum of every table. Once the dataset has been left alone for a moment, its
// remaining records are fetched a batch per turn of the event loop, so that the window stays
// responsive and the transaction ends soon after.
class ReadAhead final : public QObject {
public:
    explicit ReadAhead(TDataSet& data);

    // Records were fetched (or the dataset opened) and more remain: reading ahead starts after
    // the pause, counted from now.
    void fetched();
    // The dataset closed.
    void stop();

private:
    void readBatch();

    TDataSet& data_;
    QTimer timer_;
    bool reading_ = false;
};

} // namespace host
