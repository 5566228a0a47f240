// A post refused because another user changed or deleted the record first: the window shows
// what changed and does what the user chooses, overwriting nothing without being told to.
#include "ModalSink.h"
#include "ModuleFixture.h"
#include "Screenshots.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/Exceptions.h"
#include "host/core/data/Field.h"
#include "host/widgets/ConflictoRegistro.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using appserver::ChangeKind;
using host::TfrmConflictoRegistro;

namespace {

// Two servers work on one database file: the fixture's, signed on as ana and used by the window's
// dataset, and a second one, signed on as luis, who plays the other user. A test begins an edit,
// lets luis update or delete the same record, then posts. The refused post opens the conflict
// dialog, whose handler copies the texts into the fixture's fields and returns the answer chosen
// beforehand. The choice must therefore be set before the post, and the dialog's texts, the
// dataset and the stored record are checked after it.
const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kMain = QStringLiteral("DtsPRlEmtal");

class ConflictWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        server_->signOn({QStringLiteral("ana"), QStringLiteral("clave"), 1}); // as the shell does
        // Opened on the same file as the fixture's server, so what luis writes is the stored
        // record that ana's post then meets.
        other = std::make_unique<appserver::LocalAppServer>(path_);
        other->signOn({QStringLiteral("luis"), {}, 1});
        ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
        // The texts are copied out here, while the dialog is open, for the test to check later.
        // The cast to a reference throws if some other dialog opens, so a test cannot read the
        // wrong one.
        sink.onModal = [this](QDialog& dialog) {
            auto& conflicto = dynamic_cast<TfrmConflictoRegistro&>(dialog);
            who = conflicto.lblQuien->text();
            title = conflicto.windowTitle();
            record = conflicto.lblRegistro->text();
            // Named after the running test, so one test's picture does not replace another's.
            SaveScreenshot(conflicto,
                           (std::string("conflict-dialog-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name())
                               .c_str());
            for (int row = 0; row < conflicto.Diferencias->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < 4; ++column)
                    cells << conflicto.Diferencias->item(row, column)->text();
                shown << cells.join(u'|');
            }
            return int(choice);
        };
    }

    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    QString field(const char* name) const {
        return q()->FieldByName(QString::fromLatin1(name))->AsString();
    }

    // The other user's change of applicant 100's shirt, as the other server stores it.
    QVariantMap storedShirt() {
        const appserver::ResultSet result =
            other->open(kServer, kMain,
                        QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                       "COD_EMPL = 100 AND COD_PREN = 1"),
                        {});
        // Keyed by column name, the form in which apply() is given its records below. If the query
        // finds no row, value(0) is an empty row and the columns get null values.
        QVariantMap row;
        for (qsizetype i = 0; i < result.columns.size(); ++i)
            row.insert(result.columns[i].name, result.rows.value(0).value(i));
        return row;
    }
    void theyChange(const QString& column, const QVariant& value) {
        // The record as just read goes along with a copy that differs in one column, so luis's
        // update starts from what is stored now, not from what ana's window holds.
        const QVariantMap read = storedShirt();
        QVariantMap changed = read;
        changed.insert(column, value);
        other->apply(kServer, kMain, {ChangeKind::Update, read, changed});
    }
    // I edit the shirt, they change it meanwhile, my post is refused and answered with `answer`.
    void conflictingPost(TfrmConflictoRegistro::Eleccion answer) {
        choice = answer;
        // The refused post ends in EAbort whatever the answer, even ConservarMios, which leaves
        // the second Post to the caller.
        EXPECT_THROW(q()->Post(), host::EAbort);
        EXPECT_EQ(sink.modals, 1);
    }

    ModalSink sink;
    std::unique_ptr<appserver::LocalAppServer> other;
    TfrmConflictoRegistro::Eleccion choice = TfrmConflictoRegistro::Cancelar;
    QString who;
    QString title;
    QString record;
    QStringList shown;
};

TEST_F(ConflictWindow, KeepMinePutsMyValuesOnTheStoredRecordAndPostsAgain) {
    q()->Edit();
    q()->FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(5);
    theyChange(QStringLiteral("COD_TALL"), QStringLiteral("S"));
    conflictingPost(TfrmConflictoRegistro::ConservarMios);
    EXPECT_TRUE(who.startsWith(QStringLiteral("luis modificó este registro el ")))
        << who.toStdString();
    // The record named, sizes with their descriptions, and the audit stamps left out (who and
    // when is said above the table).
    EXPECT_EQ(title, QStringLiteral("El registro cambió mientras lo editaba: Identificación 100 - "
                                    "ANA MARIA PEREZ GOMEZ, Prenda 1 - CAMISA"));
    EXPECT_TRUE(title.endsWith(record)) << record.toStdString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Talla|M - MEDIANA|S - PEQUEÑA|M - MEDIANA"),
                                  QStringLiteral("Secuencial WorkFlow|(vacío)|(vacío)|5")}));

    EXPECT_EQ(q()->State(), host::dsEdit);
    EXPECT_EQ(field("COD_TALL"), QStringLiteral("S"));
    EXPECT_EQ(field("CAS_CONT"), QStringLiteral("5"));
    q()->Post();
    EXPECT_EQ(storedShirt().value(QStringLiteral("COD_TALL")), QStringLiteral("S"));
    EXPECT_EQ(storedShirt().value(QStringLiteral("CAS_CONT")), 5);
}

TEST_F(ConflictWindow, TakeTheirsDropsMyChangesAndShowsTheStoredRecord) {
    q()->Edit();
    q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    theyChange(QStringLiteral("CAS_CONT"), 9);
    conflictingPost(TfrmConflictoRegistro::TomarLosSuyos);
    EXPECT_EQ(q()->State(), host::dsBrowse);
    // "100" and "1" joined: the dataset is still on the same record after reading it again.
    EXPECT_EQ(field("COD_EMPL") + field("COD_PREN"), QStringLiteral("1001"));
    // My S is gone and the stored M is back, together with their 9.
    EXPECT_EQ(field("COD_TALL"), QStringLiteral("M"));
    EXPECT_EQ(field("CAS_CONT"), QStringLiteral("9"));
    EXPECT_EQ(storedShirt().value(QStringLiteral("COD_TALL")), QStringLiteral("M"));
}

TEST_F(ConflictWindow, CancelKeepsEverythingITypedAndOverwritesNothing) {
    q()->Edit();
    q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    theyChange(QStringLiteral("CAS_CONT"), 9);
    conflictingPost(TfrmConflictoRegistro::Cancelar);
    EXPECT_EQ(q()->State(), host::dsEdit);
    EXPECT_EQ(field("COD_TALL"), QStringLiteral("S"));
    EXPECT_EQ(storedShirt().value(QStringLiteral("COD_TALL")), QStringLiteral("M"));
    EXPECT_EQ(storedShirt().value(QStringLiteral("CAS_CONT")), 9);
}

TEST_F(ConflictWindow, ARecordDeletedMeanwhileCanBeKeptAsANewOne) {
    q()->Edit();
    q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(QStringLiteral("S"));
    // A deletion sends the stored record as the old one and nothing as the new one.
    other->apply(kServer, kMain, {ChangeKind::Delete, storedShirt(), {}});
    conflictingPost(TfrmConflictoRegistro::ConservarMios);
    EXPECT_TRUE(who.startsWith(QStringLiteral("luis eliminó este registro el ")))
        << who.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Talla|M - MEDIANA|(eliminado)|S - PEQUEÑA")))
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Prenda|1 - CAMISA|(eliminado)|1 - CAMISA")));
    // filter() is case sensitive, so ANA in the applicant's name does not match; the user name ana
    // would.
    EXPECT_EQ(shown.filter(QStringLiteral("ana")), QStringList{}) << "no audit stamps";
    // With no stored record left to update, my values become an insert, and the next Post writes
    // the shirt anew.
    EXPECT_EQ(q()->State(), host::dsInsert);
    EXPECT_EQ(field("COD_TALL"), QStringLiteral("S"));
    q()->Post();
    EXPECT_EQ(storedShirt().value(QStringLiteral("COD_TALL")), QStringLiteral("S"));
}

} // namespace
