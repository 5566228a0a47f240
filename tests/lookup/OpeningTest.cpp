// Opening the lookup dialog: the query without rows, the full query or query by example, titles,
// the field chooser and the date format.
#include "LookupFixture.h"

#include "host/core/FormatSettings.h"

#include "host/core/Exceptions.h"
#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <utility>

namespace lookup_testing {
namespace {

// The last line gets its line break too: {"A", "B"} becomes "A\r\nB\r\n". A condition appended to
// the result therefore starts on a line of its own.
QString joined(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// One button query with what the dialog should make of it: the Tag left on QSDBQbe1 (1 when a
// WHERE was found, 0 when not) and the text added to the first statement.
struct WhereCase {
    const char* name;
    QStringList sql;
    int tag;
    const char* condition;
};

class WhereDetection : public LookupTest, public ::testing::WithParamInterface<WhereCase> {};

// Expects exactly two statements in order: the query with the condition, which fetches no rows,
// and then the same text without it. For the case "None" the first one ends in "FROM BI_PREND \r\n
// WHERE 1=0".
TEST_P(WhereDetection, FirstQueryAddsTheAlwaysFalseConditionThenTheFullQueryRuns) {
    applicantLookup();
    boton.SQL = GetParam().sql;
    // The row count has to be taken inside the action because the dataset is closed once the
    // lookup returns. The starting value of -1 also makes the later check fail if the dialog was
    // never shown.
    int rowsShown = -1;
    runLookup([&](TCaptura& dialog) { rowsShown = dialog.CdsTmp->RecordCount(); });

    EXPECT_EQ(Captura->QSDBQbe1->Tag, GetParam().tag);
    const QString statement = joined(GetParam().sql);
    EXPECT_EQ(lookupStatements(),
              QStringList({statement + QString::fromLatin1(GetParam().condition), statement}));
    EXPECT_GT(rowsShown, 0);
    EXPECT_FALSE(Captura->CdsTmp->Active());
}

// The case names become the test name suffixes, so they must be unique and without blanks.
// "MixedCase" selects two columns while the button keeps three titles; that mismatch does not
// matter here, as messages are not checked.
INSTANTIATE_TEST_SUITE_P(
    Lines, WhereDetection,
    ::testing::Values(
        WhereCase{"SecondLine",
                  {" SELECT cod_empl, ape_empl, nom_empl FROM rl_emple ", " WHERE cod_empr = 1"},
                  1,
                  " AND 1=0"},
        WhereCase{
            "None", {"SELECT COD_PREN, NOM_PREN, MAT_PREN ", "FROM BI_PREND "}, 0, " WHERE 1=0"},
        WhereCase{"MixedCase",
                  {"SELECT COD_PREN, NOM_PREN FROM BI_PREND wHeRe COD_EMPR = 2"},
                  1,
                  " AND 1=0"}),
    [](const auto& test) { return std::string(test.param.name); });

// NOWHERE contains the letters of WHERE, so Tag becomes 1 and " AND 1=0" is added to a statement
// that has no WHERE clause. The server rejects it and the exception leaves the lookup before the
// dialog is shown. The log still holds the statement, and no full query follows it.
TEST_F(LookupTest, WhereInsideAWordCountsSoTheFirstQueryFailsOnTheServer) {
    applicantLookup();
    boton.SQL = {QStringLiteral("SELECT COD_PREN AS NOWHERE FROM BI_PREND")};
    bool shown = false;
    EXPECT_THROW(runLookup([&](TCaptura&) { shown = true; }), host::Exception);
    EXPECT_EQ(Captura->QSDBQbe1->Tag, 1);
    EXPECT_EQ(lookupStatements(),
              QStringList{QStringLiteral("SELECT COD_PREN AS NOWHERE FROM BI_PREND\r\n AND 1=0")});
    EXPECT_FALSE(shown);
}

TEST_F(LookupTest, TagZeroShowsAllRowsTitledInColumnOrder) {
    applicantLookup();
    // Counted by a separate query so that the expected number does not come from the dialog. More
    // than one applicant is required, so that a lone row cannot pass for the full list.
    const int applicants =
        scalar(QStringLiteral("SELECT COUNT(*) FROM RL_EMPLE WHERE COD_EMPR = 1")).toInt();
    ASSERT_GT(applicants, 1);
    runLookup([&](TCaptura& dialog) {
        EXPECT_EQ(dialog.Caption(), QStringLiteral(" Lista de Empleado"));
        EXPECT_EQ(dialog.CdsTmp->RecordCount(), applicants);
        EXPECT_TRUE(dialog.BitBtnAceptar->isEnabled());
        EXPECT_TRUE(dialog.DBGrid1->isEnabled());
        EXPECT_FALSE(dialog.QSDBQbe1->autoRaise());
        EXPECT_EQ(dialog.QSDBQbe1->FormatoFecha, QStringLiteral("dd/MM/yyyy"));
        EXPECT_TRUE(dialog.QSDBQbe1->BoCaptura);
        const QDate today = QDate::currentDate();
        // The version text follows the current year: in 2031 it would be "Versión 31.0 2031".
        EXPECT_EQ(dialog.LblVersion->text(), QStringLiteral("Versión %1.0 %2")
                                                 .arg(today.toString(QStringLiteral("yy")),
                                                      today.toString(QStringLiteral("yyyy"))));
        EXPECT_EQ(dialog.CmbCampos->Items(), boton.Titulos);
        EXPECT_EQ(dialog.CmbCampos->Codigos, QStringList({"COD_EMPL", "APE_EMPL", "NOM_EMPL"}));
        EXPECT_EQ(dialog.CmbCampos->ItemIndex(), 0);
        // Titles are compared both on the fields and on the grid columns, since each could be
        // wrong without the other.
        QStringList labels, gridTitles;
        for (int i = 0; i < dialog.CdsTmp->FieldCount(); ++i) {
            labels << dialog.CdsTmp->Fields().at(i)->DisplayLabel();
            gridTitles << dialog.DBGrid1->ColumnTitle(i);
        }
        EXPECT_EQ(labels, boton.Titulos);
        EXPECT_EQ(gridTitles, boton.Titulos);
    });
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.otherDialogs.isEmpty());
}

// The query by example has already been recorded when the action runs, so it comes before the
// lookup dialog. The sink answers it with Rejected, which leaves the result empty and the accept
// button disabled, while the columns are known from the query without rows.
TEST_F(LookupTest, OtherTagStartsWithQueryByExampleAndStillListsTheColumns) {
    applicantLookup();
    boton.Tag = 3;
    runLookup([&](TCaptura& dialog) {
        EXPECT_EQ(sink.otherDialogs, QStringList{QStringLiteral("host::TQbeDialog")});
        EXPECT_EQ(dialog.CdsTmp->RecordCount(), 0);
        EXPECT_FALSE(dialog.BitBtnAceptar->isEnabled());
        EXPECT_EQ(dialog.CmbCampos->Items(), boton.Titulos);
        EXPECT_EQ(dialog.CmbCampos->Codigos, QStringList({"COD_EMPL", "APE_EMPL", "NOM_EMPL"}));
    });
    // The refused query by example leaves the query without rows as the only one.
    EXPECT_EQ(lookupStatements().size(), 1);
}

// Two titles for three columns: no field label is changed, yet the chooser takes both titles and
// completes the list with the third column's name. The error is expected twice because one lookup
// opens the query twice, first without rows and then in full.
TEST_F(LookupTest, TitlesOfAnotherCountAreReportedAtEveryOpeningAndLeaveTheNames) {
    applicantLookup();
    boton.Titulos = {QStringLiteral("Identificación"), QStringLiteral("Apellido")};
    runLookup([&](TCaptura& dialog) {
        QStringList labels;
        for (const host::TField* field : dialog.CdsTmp->Fields())
            labels << field->DisplayLabel();
        EXPECT_EQ(labels, QStringList({"COD_EMPL", "APE_EMPL", "NOM_EMPL"}));
        EXPECT_EQ(dialog.CmbCampos->Items(),
                  QStringList({"Identificación", "Apellido", "NOM_EMPL"}));
    });
    const QString error = QStringLiteral("[Error en TITULOS][Falta definicion de titulos]");
    EXPECT_EQ(sink.texts(), QStringList({error, error}));
}

TEST_F(LookupTest, WithoutTitlesTheChooserAndLabelsShowTheColumnNames) {
    applicantLookup();
    boton.Titulos.clear();
    runLookup([&](TCaptura& dialog) {
        const QStringList names{"COD_EMPL", "APE_EMPL", "NOM_EMPL"};
        EXPECT_EQ(dialog.CmbCampos->Items(), names);
        EXPECT_EQ(dialog.DBGrid1->ColumnTitle(1), QStringLiteral("APE_EMPL"));
    });
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(LookupTest, AResultWithoutRowsLeavesAceptarDisabled) {
    applicantLookup();
    // Replaces just the WHERE line with a company that has no applicants. The three columns still
    // exist, so an empty result is told apart from a query that was not opened.
    boton.SQL.last() = QStringLiteral(" WHERE cod_empr = 99");
    runLookup([&](TCaptura& dialog) {
        EXPECT_EQ(dialog.CdsTmp->FieldCount(), 3);
        EXPECT_FALSE(dialog.BitBtnAceptar->isEnabled());
    });
}

TEST_F(LookupTest, ABlankDateFormatBecomesTheProcessFormatAndAnotherIsKept) {
    applicantLookup();
    for (const auto& [before, after] :
         {std::pair{"  ", "dd/MM/yyyy"}, std::pair{"yyyy-MM-dd", "yyyy-MM-dd"}}) {
        host::SetShortDateFormat(QString::fromLatin1(before));
        // No action is needed, as the format is settled while the dialog opens and can be read
        // afterwards.
        runLookup({});
        EXPECT_EQ(host::ShortDateFormat(), QString::fromLatin1(after)) << before;
        EXPECT_EQ(Captura->QSDBQbe1->FormatoFecha, QString::fromLatin1(after)) << before;
    }
}

TEST_F(LookupTest, CancellingKeepsValoresAndTheTarget) {
    applicantLookup();
    // An inserted record gives the lookup somewhere to write, so a COD_EMPL that is still null
    // shows that cancelling wrote nothing.
    target.Insert();
    // The button and the Escape key are two ways to cancel and must give the same mrCancel.
    for (const auto& cancel : std::initializer_list<std::function<void(TCaptura&)>>{
             [](TCaptura& dialog) { QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton); },
             [](TCaptura& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }}) {
        boton.Valores = {QStringLiteral("previo")};
        EXPECT_FALSE(runLookup([&](TCaptura& dialog) {
            // Selects the second row first, so that there is a choice to discard.
            clickRow(1);
            cancel(dialog);
        }));
        EXPECT_EQ(sink.lookupResult, host::mrCancel);
        EXPECT_EQ(boton.Valores, QStringList{QStringLiteral("previo")});
        EXPECT_TRUE(target.FieldByName(QStringLiteral("COD_EMPL"))->IsNull());
    }
}

} // namespace
} // namespace lookup_testing
