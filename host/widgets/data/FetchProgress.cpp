#include "host/widgets/data/FetchProgress.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace host {

namespace {

// The progress window of work on every record of a list: it shows itself once the work has run
// for a moment; until then the user's input waits, so that nothing else starts meanwhile.
class ListProgress {
public:
    ListProgress(const QString& title, const QString& label, int total, QWidget* parent)
        : window_(label, QStringLiteral("Cancelar"), 0, total, parent) {
        window_.setWindowTitle(title);
        window_.setWindowModality(Qt::WindowModal);
        window_.setMinimumDuration(300);
        window_.setValue(0); // starts the clock of the minimum duration
    }

    // Shows how far the work has come; EAbort once the user cancelled.
    void step(const QString& label, int done) {
        window_.setLabelText(label);
        if (window_.maximum() > 0)
            window_.setValue(done);
        QCoreApplication::processEvents(window_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        if (window_.wasCanceled())
            throw EAbort();
    }

private:
    QProgressDialog window_;
};

const TField* calculatedField(TDataSet& data) {
    for (const TField* field : data.Fields()) {
        if (field->FieldKind() == fkCalculated)
            return field;
    }
    return nullptr;
}

} // namespace

void FetchEveryRecord(TDataSet& data, QWidget* parent) {
    if (data.AllRecordsFetched())
        return;
    constexpr int batch = 4096;
    const auto label = [&data] {
        const int held = data.DisplayRowCount() - (data.State() == dsInsert ? 1 : 0);
        return QStringLiteral("Leyendo los registros de la lista: %L1 leídos").arg(held);
    };
    // The total is not known until the last record has come: the bar only shows work going on.
    ListProgress progress(QStringLiteral("Leyendo los registros"), label(), 0, parent);
    while (data.FetchRecords(batch) > 0)
        progress.step(label(), 0);
}

void CalculateEveryRecord(TDataSet& data, QWidget* parent) {
    const TField* calculated = calculatedField(data);
    if (!calculated)
        return;
    constexpr int batch = 256;
    const int rows = data.DisplayRowCount();
    const auto label = [rows](int done) {
        return QStringLiteral("Calculando los nombres de la lista: %L1 de %L2").arg(done).arg(rows);
    };
    ListProgress progress(QStringLiteral("Calculando los nombres"), label(0), rows, parent);
    for (int first = 0; first < rows; first += batch) {
        QList<int> chunk;
        for (int row = first; row < std::min(rows, first + batch); ++row)
            chunk.append(row);
        data.CalculateRows(chunk); // their reads travel together
        progress.step(label(first + int(chunk.size())), first + int(chunk.size()));
    }
}

} // namespace host
