// What the window sends travels together: its opening's first reads and calls in one batch,
// the calculated names of the rows a paint shows in another, and the server runs the same
// statements, in the same order, as when each request travels alone.
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "UCrearPrograma.h"
#include "URlEmtal.h"

#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace {

const QStringList kNameProviders{QStringLiteral("DtsPTemporal"), QStringLiteral("DtsPBiPrend"),
                                 QStringLiteral("DtsPNomTalpren")};

class RoundTrips : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Enough applicants in company 1 for three screens of the list.
        for (int i = 0; i < 60; ++i) {
            const int applicant = 1000 + i;
            sql(QStringLiteral("INSERT INTO RL_EMPLE VALUES (1, %1, 'NOMBRE %2', 'APELLIDO')")
                    .arg(applicant)
                    .arg(i));
            sql(QStringLiteral("INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', "
                               "'A', 1, %1, %2, %3, NULL)")
                    .arg(applicant)
                    .arg(1 + i % 2)
                    .arg(i % 2 == 0 ? QStringLiteral("'S'") : QStringLiteral("'32'")));
        }
    }

    // Opens the window afresh, shows it and pages down twice; the statements of the calculated
    // names the server received meanwhile, and the grid's first rows as painted.
    QList<Request> openAndPage(bool together, QStringList* painted) {
        DescargarModulo();
        CrearFormas();
        DtmRlEmtal->QryRlEmtal->SetBatchCalculations(together);
        take();
        recording_->batches.clear();
        host::TQuendalDBgrid* grid = FrmRlEmtal->DBGFrm;
        FrmRlEmtal->resize(900, 500);
        FrmRlEmtal->show();
        QApplication::processEvents();
        grid->grab();
        for (int row = 0; row < 3; ++row)
            painted->append(grid->model()->index(row, 3).data().toString());
        for (int page = 0; page < 2; ++page) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_PageDown);
            QApplication::processEvents();
            grid->grab();
        }
        QList<Request> names;
        for (const Request& request : take()) {
            if (kNameProviders.contains(request.provider))
                names.append(request);
        }
        return names;
    }
};

bool sameStatement(const Request& a, const Request& b) {
    if (a.provider != b.provider || a.commandText != b.commandText ||
        a.params.size() != b.params.size())
        return false;
    for (qsizetype i = 0; i < a.params.size(); ++i) {
        if (a.params[i].name != b.params[i].name || a.params[i].value != b.params[i].value ||
            a.params[i].value.metaType() != b.params[i].value.metaType())
            return false;
    }
    return true;
}

TEST_F(RoundTrips, APaintSendsTheNamesOfItsRowsTogetherAndTheServerRunsTheSameStatements) {
    QStringList alonePainted;
    const QList<Request> alone = openAndPage(false, &alonePainted);
    EXPECT_TRUE(recording_->batches.isEmpty()) << "one by one, nothing travels together";

    QStringList togetherPainted;
    const QList<Request> together = openAndPage(true, &togetherPainted);
    const QList<int> batches = recording_->batches;

    ASSERT_GT(alone.size(), 3 * 30) << "the rows of three screens were calculated";
    EXPECT_TRUE(
        std::equal(alone.begin(), alone.end(), together.begin(), together.end(), sameStatement))
        << alone.size() << " statements one by one, " << together.size() << " together";
    EXPECT_EQ(alonePainted, togetherPainted);
    EXPECT_EQ(togetherPainted.value(0), QStringLiteral("CAMISA"));

    // One batch for each screen: the first paint and each page down, with the names of every
    // row it shows for the first time.
    QStringList sizes;
    int sent = 0;
    for (const int size : batches) {
        sizes.append(QString::number(size));
        sent += size;
    }
    ASSERT_EQ(batches.size(), 3) << "batches of " << sizes.join(u' ').toStdString();
    EXPECT_EQ(sent, together.size());
    EXPECT_GE(batches[0], 3 * 10) << "the first screen's rows in one batch";
}

// Working out every record's names, as a search or an export does, sends them by the screenful
// of 256 records, the same statements as one record at a time.
TEST_F(RoundTrips, EveryRecordsNamesTravelInBatches) {
    QList<QList<Request>> logs;
    for (const bool together : {false, true}) {
        DescargarModulo();
        CrearFormas();
        DtmRlEmtal->QryRlEmtal->SetBatchCalculations(together);
        take();
        recording_->batches.clear();
        FrmRlEmtal->DBGFrm->CalculateAllRecords();
        logs.append(take());
    }
    const int records = DtmRlEmtal->QryRlEmtal->RecordCount();
    ASSERT_GT(records, 60);
    ASSERT_GT(logs[0].size(), records) << "the names of every record were read";
    EXPECT_EQ(recording_->batches.size(), 1) << "one batch for fewer than 256 records";
    EXPECT_TRUE(
        std::equal(logs[0].begin(), logs[0].end(), logs[1].begin(), logs[1].end(), sameStatement));
}

// The companies, the assignments and the programs' paths go in the opening's first batch, and
// each reaches the server once: the window asked for what was sent ahead.
TEST_F(RoundTrips, TheOpeningsReadsAndCallsTravelTogetherAndRunOnce) {
    DescargarModulo();
    take();
    recording_->batches.clear();
    CrearFormas();
    const QList<Request> sent = take();
    ASSERT_FALSE(recording_->batches.isEmpty());
    EXPECT_EQ(recording_->batches.first(), 3);
    const QStringList opening{QStringLiteral("DtsPGnEmpre"), QStringLiteral("DtsPRlEmtal"),
                              QStringLiteral("BuscarPathProgramaArreglo")};
    QStringList first;
    for (const Request& request : sent.mid(0, 3))
        first.append(request.provider);
    EXPECT_EQ(first, opening);
    for (const QString& provider : opening) {
        EXPECT_EQ(
            std::count_if(sent.begin(), sent.end(),
                          [&](const Request& request) { return request.provider == provider; }),
            1)
            << provider.toStdString();
    }
    EXPECT_GT(DtmRlEmtal->QryRlEmtal->RecordCount(), 0);
    EXPECT_EQ(FrmRlEmtal->cmbEmpresa->count(), 2);
}

} // namespace

// A save sends the change and the reads of the stored record's names in one batch: after the
// change, the server runs the same reads as when the names are read once the record is stored.
TEST_F(RoundTrips, ASaveSendsTheChangeAndTheStoredRecordsNamesTogether) {
    QList<QList<Request>> names;
    QStringList painted;
    for (const bool together : {false, true}) {
        QStringList opened;
        openAndPage(together, &opened);
        host::SClientDataSet* assignments = DtmRlEmtal->QryRlEmtal;
        assignments->First();
        assignments->Edit();
        assignments->FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(together ? 7 : 6);
        take();
        recording_->batches.clear();
        assignments->Post();
        FrmRlEmtal->DBGFrm->grab();
        const QList<Request> sent = take();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first().provider, QStringLiteral("DtsPRlEmtal")) << "the change first";
        names.append(sent.mid(1));
        painted.append(FrmRlEmtal->DBGFrm->model()->index(0, 3).data().toString());
        EXPECT_EQ(recording_->batches, together ? QList<int>{int(sent.size())} : QList<int>{});
    }
    ASSERT_EQ(names[0].size(), 3) << "the stored record's three names were read";
    EXPECT_TRUE(std::equal(names[0].begin(), names[0].end(), names[1].begin(), names[1].end(),
                           sameStatement));
    EXPECT_EQ(painted[0], painted[1]);
    EXPECT_EQ(painted[1], QStringLiteral("CAMISA"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE CAS_CONT = 7")), 1);
}
