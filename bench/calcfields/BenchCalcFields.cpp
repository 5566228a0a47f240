// The display fields of the module's assignments, calculated through the data module and the
// in-process server, against the same statements prepared once on the SQLite C API and bound
// again for each record.
#include "Measure.h"
#include "OffscreenMain.h"
#include "PlainCalcFields.h"

#include "DRlEmtal.h"
#include "UCrearPrograma.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kCompany = 1;
// Records expected for kCompany. The demo database gets four times as many assignments for its
// four companies, and run() stops if this company's share is not exactly this number.
constexpr int kRecords = 10'000;

// Answers every message box with its first button and keeps the errors, which end the run.
class RecordingSink : public host::DialogSink {
public:
    // The buttons are bit flags, and the lowest one set is the answer: for 6 (binary 110), 1 is
    // not in the set and 2 is returned. With no flags at all the loop does not run and the answer
    // is OK.
    int messageBox(const QString& text, host::MsgType type, int buttons) override {
        if (type == host::MsgType::Error)
            errors.append(text);
        for (int button = 1; button <= buttons; button <<= 1) {
            if (buttons & button)
                return button;
        }
        return host::OK;
    }
    // Returns at once, so a modal form cannot stop the run to wait for a user.
    int execModal(QObject&) override { return 0; }

    // Errors arrive as message boxes, which do not interrupt the code that raised them, so this is
    // called after each step that could have shown one. `when` names the step in the exception.
    void requireNoErrors(const char* when) const {
        if (errors.isEmpty())
            return;
        throw std::runtime_error(std::string(when) + ": " + errors.join(u'\n').toStdString());
    }

    QStringList errors;
};

struct Keyed {
    double applicant;
    double garment;
    bench::DisplayTexts texts;
    // The tie holds references to the members, so it is only for comparing while the object lives.
    // The texts stay out of the key.
    auto key() const { return std::tie(applicant, garment); }
};

class Bench {
public:
    // The order matters. The database file must exist before the server and the plain connection
    // use it, and the server factory, the globals and the sink must be in place before CrearFormas
    // loads the module, so that it finds its server and its errors are recorded.
    Bench() {
        path_ = dir_.filePath(QStringLiteral("bench.sqlite"));
        const db::DemoSize size{4, 10'000, 4 * kRecords, 20261222};
        const double createMs = bench::elapsedMs([&] { db::createDemoDatabase(path_, size); });
        std::printf("demo database: %d companies, %d applicants, %d assignments in %.0f ms; %s\n",
                    size.companies, size.applicants, size.assignments, createMs,
                    bench::timeZoneSetting().c_str());
        server_ = std::make_shared<appserver::LocalAppServer>(path_);
        // The factory holds its own shared_ptr to the server. The name it is registered under has
        // to match gStProtocolo, set on the next line.
        host::registerServerFactory(QStringLiteral("local"), [server = server_] { return server; });
        gStProtocolo = QStringLiteral("local");
        gStServerName = QStringLiteral("QRlEmtal.QRlEmtalDmr");
        gStCodiUsua = QStringLiteral("bench");
        gStCodiEmpr = QString::number(kCompany);
        gStTipoUsuario = QStringLiteral("A");
        host::Application()->Tag = kCompany;
        host::setDialogSink(&sink_);
        CrearFormas();
        sink_.requireNoErrors("loading the module");
        plain_ = std::make_unique<bench::PlainDatabase>(path_);
    }
    ~Bench() {
        // The module is unloaded while the sink can still take its messages; the sink is then
        // unregistered before the member it points to is destroyed.
        DescargarModulo();
        host::setDialogSink(nullptr);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Works in two phases: a checked run proves that both sides give the same texts with the same
    // number of statements, and only then are the two timed. A difference throws, so no timing is
    // reported for unequal work.
    void run() {
        host::SClientDataSet* records = DtmRlEmtal->QryRlEmtal;
        const std::vector<bench::Assignment> assignments =
            bench::assignmentsOf(plain_->get(), kCompany);
        if (assignments.size() != size_t(kRecords))
            throw std::runtime_error("the demo database has the wrong number of assignments");
        bench::PlainCalcFields plain(plain_->get(), kCompany);

        // One checked run of each: the same texts from the same number of statements.
        qint64 oursStatements = 0;
        server_->sessions().setStatementLog(
            [&](const QString& provider, const QString&, const appserver::Params&) {
                // Only the three providers of the display fields count; the statement that opens
                // the records also reaches the log but has no counterpart in plain.statements().
                if (provider == QLatin1String("DtsPTemporal") ||
                    provider == QLatin1String("DtsPBiPrend") ||
                    provider == QLatin1String("DtsPNomTalpren"))
                    ++oursStatements;
            });
        reopen(records);
        const std::vector<bench::DisplayTexts> oursTexts = calculateAll(records);
        // The log is removed before the timed runs, which would otherwise pay for it; its lambda
        // also refers to a local variable of this function.
        server_->sessions().setStatementLog({});
        std::vector<bench::DisplayTexts> baselineTexts(assignments.size());
        for (size_t i = 0; i < assignments.size(); ++i)
            baselineTexts[i] = plain(assignments[i]);
        requireSameTexts(keyed(records, oursTexts), assignments, baselineTexts);
        // The baseline runs two statements for a record without a size and three for one with it:
        // if 2,000 of the 10,000 records had no size, both sides would have to count 28,000.
        if (oursStatements != plain.statements())
            throw std::runtime_error("RESULTS DIFFER: ours ran " + std::to_string(oursStatements) +
                                     " statements, the baseline " +
                                     std::to_string(plain.statements()));

        std::vector<double> openMs;
        std::vector<double> readMs;
        const bench::Timing timing = bench::compare(
            5,
            [&] {
                return bench::elapsedMs([&] {
                    // The opening is timed inside the whole, so that it can be subtracted later
                    // and the calculation shown by itself.
                    openMs.push_back(bench::elapsedMs([&] { reopen(records); }));
                    calculateAll(records);
                });
            },
            // The same work: the records read, then their names.
            [&] {
                return bench::elapsedMs([&] {
                    std::vector<bench::Assignment> read;
                    readMs.push_back(bench::elapsedMs(
                        [&] { read = bench::assignmentsOf(plain_->get(), kCompany); }));
                    // Writes into the vector filled by the checked run. The same query on the same
                    // database gives as many records, so the index stays in range.
                    for (size_t i = 0; i < read.size(); ++i)
                        baselineTexts[i] = plain(read[i]);
                });
            });
        const double openingMs = bench::median(openMs);
        const double readingMs = bench::median(readMs);
        // Time per statement is the total less the opening or reading, divided by the statements
        // of the checked run. With 200 ms in total, 50 ms opening and 30,000 statements it would
        // be 150 * 1000 / 30,000 = 5 us. One divisor serves both sides because their counts were
        // found equal.
        std::printf("calculated fields: %lld statements a run; ours %.1f ms opening the %d records "
                    "+ %.1f ms calculating (%.1f us a statement), sqlite3 %.1f ms reading them + "
                    "%.1f us a statement\n",
                    (long long)oursStatements, openingMs, kRecords, timing.oursMs - openingMs,
                    (timing.oursMs - openingMs) * 1000.0 / double(oursStatements), readingMs,
                    (timing.baselineMs - readingMs) * 1000.0 / double(oursStatements));
        bench::report("open + calculated fields of 10000 records", "sqlite3 prepared once", timing,
                      1.5);
    }

private:
    // Closing first makes each run fetch the records again. Errors are checked before the count,
    // so a failed opening is reported with its own message rather than as a wrong number of
    // records.
    void reopen(host::SClientDataSet* records) {
        records->Close();
        records->Open();
        sink_.requireNoErrors("opening the assignments");
        if (records->RecordCount() != kRecords)
            throw std::runtime_error("the module opened the wrong number of assignments");
    }

    // Reads the three display fields of every record, as a grid painting them does.
    std::vector<bench::DisplayTexts> calculateAll(host::SClientDataSet* records) const {
        std::vector<bench::DisplayTexts> texts;
        texts.reserve(size_t(records->DisplayRowCount()));
        for (int row = 0; row < records->DisplayRowCount(); ++row)
            texts.push_back(
                {records->DisplayValue(row, DtmRlEmtal->QryRlEmtalDtfNomEmpleado).toString(),
                 records->DisplayValue(row, DtmRlEmtal->QryRlEmtalDtfNomPrenda).toString(),
                 records->DisplayValue(row, DtmRlEmtal->QryRlEmtalDtfNmbTalPren).toString()});
        sink_.requireNoErrors("calculating the display fields");
        return texts;
    }

    // The texts of each record with its key, in the baseline's order.
    static std::vector<Keyed> keyed(host::SClientDataSet* records,
                                    const std::vector<bench::DisplayTexts>& texts) {
        // Text and key are paired by row number, so the dataset must not be reopened or reordered
        // between calculateAll and this call.
        std::vector<Keyed> result;
        for (int row = 0; row < int(texts.size()); ++row)
            result.push_back({records->DisplayValue(row, DtmRlEmtal->QryRlEmtalCOD_EMPL).toDouble(),
                              records->DisplayValue(row, DtmRlEmtal->QryRlEmtalCOD_PREN).toDouble(),
                              texts[size_t(row)]});
        // Applicant and then garment, as in the ORDER BY of assignmentsOf; requireSameTexts
        // compares the two lists index by index and depends on it.
        std::sort(result.begin(), result.end(),
                  [](const Keyed& a, const Keyed& b) { return a.key() < b.key(); });
        return result;
    }

    static void requireSameTexts(const std::vector<Keyed>& ours,
                                 const std::vector<bench::Assignment>& assignments,
                                 const std::vector<bench::DisplayTexts>& baseline) {
        if (ours.size() != assignments.size())
            throw std::runtime_error("RESULTS DIFFER: not the same number of records");
        for (size_t i = 0; i < ours.size(); ++i) {
            const bench::Assignment& a = assignments[i];
            // The keys are compared as well as the texts, so two records with equal names cannot
            // hide a shifted or missing one.
            if (ours[i].applicant != a.applicant || ours[i].garment != a.garment ||
                !(ours[i].texts == baseline[i])) {
                const bench::DisplayTexts& o = ours[i].texts;
                const bench::DisplayTexts& b = baseline[i];
                std::fprintf(stderr,
                             "RESULTS DIFFER at %.0f/%.0f: ours '%s' '%s' '%s', baseline %.0f/%.0f "
                             "'%s' '%s' '%s'\n",
                             ours[i].applicant, ours[i].garment, qPrintable(o.applicantName),
                             qPrintable(o.garmentName), qPrintable(o.sizeName), a.applicant,
                             a.garment, qPrintable(b.applicantName), qPrintable(b.garmentName),
                             qPrintable(b.sizeName));
                throw std::runtime_error("results differ");
            }
            const bench::DisplayTexts& b = baseline[i];
            // Guards against both sides agreeing on blanks, which would make the comparison
            // worthless. The size name must be empty exactly when the assignment has no size.
            if (b.applicantName.isEmpty() || b.garmentName.isEmpty() ||
                b.sizeName.isEmpty() != a.size.isNull())
                throw std::runtime_error("every applicant, garment and size should have a name");
        }
    }

    // Members are destroyed in reverse order: the plain connection and this reference to the
    // server go before dir_ removes the database file, and the sink goes last.
    RecordingSink sink_;
    QTemporaryDir dir_;
    QString path_;
    std::shared_ptr<appserver::LocalAppServer> server_;
    std::unique_ptr<bench::PlainDatabase> plain_;
};

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_calcfields", [] {
        // Built inside the callback, so the destructor unloads the module before offscreenMain
        // gets control back.
        Bench bench;
        bench.run();
    });
}
