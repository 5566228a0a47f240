// Accepting a row of the lookup dialog: the values taken, the write-back into the target dataset
// and the configuration errors.
#include "LookupFixture.h"

#include "host/core/data/Field.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace lookup_testing {
namespace {

// Opens the lookup dialog from its button, acts on it as a user would and checks what reaches the
// button, the target dataset and the messages. A test first configures the lookup and puts the
// target in the state it needs, then gives runLookup a callback that works on the open dialog.
// Expected values are read from the grid inside that callback, so they do not depend on particular
// demo data. The result of runLookup tells whether a row was accepted; sink.lookupResult holds the
// dialog's own result, and the two can differ.
host::TField* targetField(host::SClientDataSet& target, const char* name) {
    return target.FieldByName(QString::fromLatin1(name));
}

TEST_F(LookupTest, AcceptingWritesTheChosenApplicantIntoTheInsertedRecord) {
    applicantLookup();
    // Old contents are put in both properties to show that accepting replaces the values and, with
    // no LookUpField in use, empties LookUpValue.
    boton.Valores = {QStringLiteral("previo")};
    boton.LookUpValue = QStringLiteral("antes");
    target.Insert();
    QString chosen;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        // Read before the click, by position: rows count from 0, so this is the third one.
        chosen = columnValues(QStringLiteral("COD_EMPL")).at(2);
        clickRow(2);
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    }));
    EXPECT_EQ(sink.lookupResult, host::mrOk);
    // Accepting fills the fields but does not post; the record is still being inserted.
    EXPECT_EQ(target.State(), host::dsInsert);
    EXPECT_EQ(targetField(target, "COD_EMPL")->AsString(), chosen);
    EXPECT_EQ(boton.Valores, QStringList{chosen});
    EXPECT_TRUE(boton.LookUpValue.isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(LookupTest, EnterAcceptsTheCurrentRow) {
    applicantLookup();
    target.Insert();
    QString chosen;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        // No row is clicked here: Return in the search box takes the row that is current when the
        // dialog opens.
        chosen = current(QStringLiteral("COD_EMPL"));
        QTest::keyClick(dialog.edtBusqueda, Qt::Key_Return);
    }));
    EXPECT_EQ(targetField(target, "COD_EMPL")->AsString(), chosen);
}

TEST_F(LookupTest, TwoLinesAreWrittenInOrderIntoTheEditedRecord) {
    sizeLookup();
    target.Append();
    // The record is posted with a garment of 0 and then edited, so accepting has to overwrite an
    // existing value as well as fill the empty COD_TALL.
    targetField(target, "COD_PREN")->SetAsFloat(0);
    target.Post();
    target.Edit();
    QStringList chosen;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        clickRow(3);
        chosen = {current(QStringLiteral("COD_PREN")), current(QStringLiteral("COD_TALL"))};
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    }));
    EXPECT_EQ(targetField(target, "COD_PREN")->AsString(), chosen.at(0));
    EXPECT_EQ(targetField(target, "COD_TALL")->AsString(), chosen.at(1));
    EXPECT_EQ(boton.Valores, chosen);
}

// The posted target is neither inserting nor editing, so the values go to Valores alone: its
// fields stay as they were, and LookUpValue keeps its old text although LookUpField names a
// column.
TEST_F(LookupTest, ABrowsedTargetOnlyCollectsTheValues) {
    sizeLookup();
    boton.LookUpField = QStringLiteral("DES_TALL");
    boton.LookUpValue = QStringLiteral("antes");
    target.Append();
    targetField(target, "COD_PREN")->SetAsFloat(0);
    target.Post();
    int changes = 0;
    // Attached after the setup has made its own assignment, so only changes caused by the lookup
    // are counted.
    for (host::TField* field : target.Fields())
        field->OnChange = [&](host::TField*) { ++changes; };
    QStringList chosen;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        chosen = {current(QStringLiteral("COD_PREN")), current(QStringLiteral("COD_TALL"))};
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    }));
    EXPECT_EQ(boton.Valores, chosen);
    EXPECT_EQ(target.State(), host::dsBrowse);
    EXPECT_EQ(targetField(target, "COD_PREN")->AsFloat(), 0);
    EXPECT_TRUE(targetField(target, "COD_TALL")->IsNull());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(boton.LookUpValue, QStringLiteral("antes"));
}

// With no target and no destinations, the values are still collected. The first line yields the
// surname, the second fails in the dataset's search for the field, and the value collected before
// the error is kept.
TEST_F(LookupTest, WithoutATargetAMissingColumnIsTheDatasetsOwnError) {
    applicantLookup();
    boton.DataSet = nullptr;
    boton.Variables = {QStringLiteral("APE_EMPL"), QStringLiteral("NOEXISTE")};
    boton.Destino.clear();
    QString surname;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        surname = current(QStringLiteral("APE_EMPL"));
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    }));
    EXPECT_EQ(boton.Valores, QStringList{surname});
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages.at(0).type, host::MsgType::Error);
    EXPECT_EQ(sink.messages.at(0).text, QStringLiteral("Campo 'NOEXISTE' no encontrado"));
}

// Blanks are trimmed and letters raised, so "  cod_empl " finds COD_EMPL. The dialog's own lists
// hold the normalised names, while the button's text stays as it was configured.
TEST_F(LookupTest, VariableAndDestinationNamesAreNormalised) {
    applicantLookup();
    boton.Variables = {QStringLiteral("  cod_empl ")};
    boton.Destino = {QStringLiteral(" Cod_Empl")};
    target.Insert();
    QString chosen;
    runLookup([&](TCaptura& dialog) {
        chosen = current(QStringLiteral("COD_EMPL"));
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    });
    EXPECT_EQ(targetField(target, "COD_EMPL")->AsString(), chosen);
    EXPECT_EQ(Captura->Variables(), QStringList{QStringLiteral("COD_EMPL")});
    EXPECT_EQ(Captura->Destino(), QStringList{QStringLiteral("COD_EMPL")});
    EXPECT_EQ(boton.Variables, QStringList{QStringLiteral("  cod_empl ")});
}

// A configuration of the applicant lookup with the message it gives on acceptance and the
// columns whose values then reach Valores (none: Valores keeps its previous line).
struct ConfigurationCase {
    const char* name;
    QStringList variables;
    QStringList destino;
    QString lookUpField;
    QString message;
    QStringList collected;
    // The column whose value reaches the target's COD_EMPL; none: it stays empty.
    std::optional<QString> written;
};

// Runs the applicant lookup once for each configuration listed below.
class AcceptanceConfiguration : public LookupTest,
                                public ::testing::WithParamInterface<ConfigurationCase> {};

// The accepted result is expected in all cases, faulty or not: an error in the configuration is
// reported but does not keep the dialog open.
TEST_P(AcceptanceConfiguration, StopsAtTheFaultyLineAndStillCloses) {
    const ConfigurationCase& setup = GetParam();
    applicantLookup();
    boton.Variables = setup.variables;
    boton.Destino = setup.destino;
    boton.LookUpField = setup.lookUpField;
    boton.Valores = {QStringLiteral("previo")};
    target.Insert();
    QMap<QString, QString> row;
    EXPECT_TRUE(runLookup([&](TCaptura& dialog) {
        // The row's values are noted by column name before accepting, so that a case can name the
        // columns it expects instead of their contents.
        clickRow(1);
        for (const QString& column : {"COD_EMPL", "APE_EMPL", "NOM_EMPL"})
            row.insert(column, current(column));
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    }));
    EXPECT_EQ(sink.texts(), setup.message.isEmpty() ? QStringList() : QStringList{setup.message});
    QStringList expected{QStringLiteral("previo")};
    // With nothing collected, the earlier line has to survive; otherwise the collected values
    // replace it and are not added after it.
    if (!setup.collected.isEmpty()) {
        expected.clear();
        for (const QString& column : setup.collected)
            expected.append(row.value(column));
    }
    EXPECT_EQ(boton.Valores, expected);
    const host::TField* written = targetField(target, "COD_EMPL");
    if (setup.written)
        EXPECT_EQ(written->AsString(), row.value(*setup.written));
    else
        EXPECT_TRUE(written->IsNull());
}

// The work goes line by line, and messages count lines from 1. An empty first variable stops
// everything, so the valid second line is not collected either. An unknown second variable leaves
// the first both collected and written. A fault in the second destination comes to light after its
// value was taken, so two values are collected but one is written. LookUpField is looked up after
// the lines, and its message quotes the name with its leading blank.
INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptanceConfiguration,
    ::testing::Values(
        ConfigurationCase{"EmptyFirstVariable",
                          {"", "COD_EMPL"},
                          {"COD_EMPL", "COD_EMPL"},
                          {},
                          "[Error en VARIABLES][Linea (1) vacia ]",
                          {},
                          std::nullopt},
        ConfigurationCase{"NoVariables", {}, {}, {}, {}, {}, std::nullopt},
        ConfigurationCase{"UnknownVariable",
                          {"COD_EMPL", "cod_pren"},
                          {"COD_EMPL", "COD_PREN"},
                          {},
                          "[Error en VARIABLES][no existe variable <COD_PREN> en Query ]",
                          {"COD_EMPL"},
                          "COD_EMPL"},
        ConfigurationCase{"EmptyDestination",
                          {"COD_EMPL", "APE_EMPL"},
                          {"COD_EMPL", "  "},
                          {},
                          "[Error en DESTINO][Linea (2) vacia ]",
                          {"COD_EMPL", "APE_EMPL"},
                          "COD_EMPL"},
        ConfigurationCase{"MissingDestination",
                          {"COD_EMPL", "APE_EMPL"},
                          {"COD_EMPL"},
                          {},
                          "[Error en DESTINO][Linea (2) no definida ]",
                          {"COD_EMPL", "APE_EMPL"},
                          "COD_EMPL"},
        ConfigurationCase{"UnknownLookUpField",
                          {"COD_EMPL"},
                          {"COD_EMPL"},
                          " NADA",
                          " Error de parametrización de componente [QPFEmpleado] campo "
                          "LookUpField [ NADA] no encontrado en query de consulta ",
                          {"COD_EMPL"},
                          "COD_EMPL"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LookupTest, TheLookUpFieldValueIsStoredInTheButton) {
    applicantLookup();
    // The blanks around the name must not stop the column from being found. It is not one of the
    // lookup's variables, so its value goes to the button and not to the target.
    boton.LookUpField = QStringLiteral(" APE_EMPL ");
    target.Insert();
    QString surname;
    runLookup([&](TCaptura& dialog) {
        surname = current(QStringLiteral("APE_EMPL"));
        QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton);
    });
    EXPECT_EQ(boton.LookUpValue, surname);
    EXPECT_EQ(sink.texts(), QStringList());
}

// While the value is assigned the tag is 1000 higher, so a handler sees 7 + 1000 = 1007 and can
// tell this change from others. The single entry also shows that the field changes once.
TEST_F(LookupTest, TheTargetTagIsRaisedWhileAssigningAndRestoredAfterwards) {
    applicantLookup();
    target.Insert();
    host::TField* field = targetField(target, "COD_EMPL");
    field->Tag = 7;
    QList<int> seen;
    field->OnChange = [&](host::TField* changed) { seen << changed->Tag; };
    runLookup([&](TCaptura& dialog) { QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton); });
    EXPECT_EQ(seen, QList<int>{1007});
    EXPECT_EQ(field->Tag, 7);
}

// A surname cannot go into the numeric COD_EMPL: the conversion error is reported and the tag is
// restored; after the button the dialog closes as accepted, after a double click it stays open.
TEST_F(LookupTest, AFailedAssignmentRestoresTheTag) {
    applicantLookup();
    boton.Variables = {QStringLiteral("APE_EMPL")};
    target.Insert();
    host::TField* field = targetField(target, "COD_EMPL");

    EXPECT_TRUE(runLookup(
        [&](TCaptura& dialog) { QTest::mouseClick(dialog.BitBtnAceptar, Qt::LeftButton); }));
    EXPECT_EQ(field->Tag, 0);
    EXPECT_TRUE(field->IsNull());
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages.at(0).type, host::MsgType::Error);
    // The surname was collected before its assignment failed.
    EXPECT_EQ(boton.Valores.size(), 1);

    // Cleared so that the count after the second run covers that run alone.
    sink.messages.clear();
    bool stayedOpen = false;
    EXPECT_FALSE(runLookup([&](TCaptura& dialog) {
        doubleClickRow(0);
        // Noted while the callback is still running, because the next click closes the dialog.
        stayedOpen = dialog.isVisible();
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(field->Tag, 0);
    EXPECT_EQ(sink.messages.size(), 1);
}

// A double click takes the row and writes it, yet the dialog's result is mrCancel. Code that
// judged acceptance by that result would miss it, which is why runLookup's answer is checked
// separately.
TEST_F(LookupTest, ADoubleClickedRowIsAcceptedThoughTheDialogEndsCancelled) {
    applicantLookup();
    target.Insert();
    QString chosen;
    EXPECT_TRUE(runLookup([&](TCaptura&) {
        chosen = columnValues(QStringLiteral("COD_EMPL")).at(1);
        doubleClickRow(1);
    }));
    EXPECT_EQ(sink.lookupResult, host::mrCancel);
    EXPECT_EQ(targetField(target, "COD_EMPL")->AsString(), chosen);
    EXPECT_EQ(boton.Valores, QStringList{chosen});
}

TEST_F(LookupTest, ADoubleClickOnAnEmptyGridDoesNothing) {
    applicantLookup();
    // Replaces the last line of the query with a company that has no rows, which leaves the grid
    // empty.
    boton.SQL.last() = QStringLiteral(" WHERE cod_empr = 99");
    boton.Valores = {QStringLiteral("previo")};
    target.Insert();
    bool stayedOpen = false;
    EXPECT_FALSE(runLookup([&](TCaptura& dialog) {
        // With no row to aim at, the double click goes to a fixed point of the grid's viewport.
        QTest::mouseDClick(dialog.DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        stayedOpen = dialog.isVisible();
        // The dialog is still open after the double click, so Escape is needed to end it. Nothing
        // counts as accepted, and the earlier Valores stay.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boton.Valores, QStringList{QStringLiteral("previo")});
    EXPECT_TRUE(sink.messages.isEmpty());
}

} // namespace
} // namespace lookup_testing
