/*
 * Tests two helpers for forms. One ties labels to a program path and a key field, and a press on a
 * label shows the path and the key's value in the current record. The other keeps a note for each
 * form and user, which is edited in a modal dialog. Messages and dialogs go to the fixture's sink,
 * where the tests read them or play the part of the user.
 */
#include "WidgetFixture.h"

#include "host/core/HostGlobals.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QInfoAyuda.h"
#include "host/widgets/data/QNotas.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace host;

namespace {

class InfoAyudaTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        assignments = query("SELECT COD_EMPL, COD_PREN FROM RL_EMTAL WHERE COD_EMPR = 1 "
                            "ORDER BY COD_EMPL, COD_PREN");
        assignments->Open();
        source.SetDataSet(assignments.get());
        info.SetDataSource(&source);
    }

    std::unique_ptr<SClientDataSet> assignments;
    TDataSource source;
    TQInfoAyuda info;
    QLabel garmentLabel{"Talla / Prenda"};
    QLabel applicantLabel{"Identificación"};
};

TEST_F(InfoAyudaTest, PressingALabelShowsItsProgramAndTheCurrentKey) {
    // Labels and paths are matched by position: the second label gets the second path.
    info.AsignarEventosMouseDown({&garmentLabel, &applicantLabel},
                                 {"/opt/quendal/QBiPrend.sdql", "/opt/quendal/QRlEmple.sdql"});
    info.CrearLlavesInformacion("cod_pren", "COD_PREN", &garmentLabel);
    info.CrearLlavesInformacion("cod_empl", "COD_EMPL", &applicantLabel);
    // The message takes the key from the record that is current when the label is pressed, so the
    // cursor moves first.
    assignments->SetRecNo(3);
    const QString applicant = assignments->FieldByName("COD_EMPL")->AsString();

    QTest::mousePress(&applicantLabel, Qt::LeftButton);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0],
              "Programa relacionado: /opt/quendal/QRlEmple.sdql\nCOD_EMPL = " + applicant);
    EXPECT_EQ(sink.types[0], MsgType::Information);

    // The callback receives the name of the key field, and its text becomes one more line below
    // the value.
    info.DescribirLlave = [&](const QString& key) {
        return key == "COD_PREN" ? QString("Camisa") : QString();
    };
    assignments->Next();
    QTest::mousePress(&garmentLabel, Qt::LeftButton);
    EXPECT_EQ(sink.messages.value(1), "Programa relacionado: /opt/quendal/QBiPrend.sdql\n"
                                      "COD_PREN = " +
                                          assignments->FieldByName("COD_PREN")->AsString() +
                                          "\nCamisa");

    // Another company's answer replaces the paths; a label without a key shows its program.
    QLabel plain("Otra");
    // Two labels but only one path, so the second label gets an empty program and, having no key,
    // no further line.
    info.AsignarEventosMouseDown({&garmentLabel, &plain}, {"/nuevo/QBiPrend.sdql"});
    EXPECT_TRUE(info.Informacion(&garmentLabel).startsWith("Programa relacionado: /nuevo/"));
    EXPECT_EQ(info.Informacion(&plain), "Programa relacionado: ");
}

TEST_F(InfoAyudaTest, LabelsWithoutInformationKeysShowNothing) {
    QTest::mousePress(&applicantLabel, Qt::LeftButton);
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(WidgetFixture, NotesAreReadAndSavedForTheFormAndUser) {
    // The user code is a global that selects whose note is read. It would outlive this test, which
    // is why it is cleared at the end.
    gStCodiUsua = "ANA";
    TQNotas notes;
    notes.TituloForma = "Tallas de Empleado";
    notes.Forma = "FrmRlEmtal";
    notes.SetConexion(&connection);
    QString shownTitle;
    QString loaded;
    // Plays the user: keeps the title and text that the dialog came up with, writes a new note and
    // accepts.
    sink.onModal = [&](QDialog& dialog) {
        shownTitle = dialog.windowTitle();
        auto* text = dialog.findChild<QPlainTextEdit*>("TxtNotas");
        loaded = text->toPlainText();
        text->setPlainText("Revisar tallas");
        return int(QDialog::Accepted);
    };
    notes.Click();
    EXPECT_EQ(shownTitle, "Tallas de Empleado");
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(notes.LeerNotas(), "Revisar tallas");

    // Only reads the text and rejects, so what it finds must be the note saved by the first
    // dialog.
    sink.onModal = [&](QDialog& dialog) {
        loaded = dialog.findChild<QPlainTextEdit*>("TxtNotas")->toPlainText();
        return int(QDialog::Rejected);
    };
    notes.Click();
    EXPECT_EQ(loaded, "Revisar tallas");
    gStCodiUsua = "OTRO";
    // The form is the same, but the note belongs to ANA, so another user gets an empty one.
    EXPECT_TRUE(notes.LeerNotas().isEmpty());
    gStCodiUsua.clear();
}

} // namespace
