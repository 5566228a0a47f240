// The window's history of the current record (Ctrl+H): the server's records of its changes,
// newest first, and those of a deleted record found by its key.
#include "ModalSink.h"
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/data/Field.h"
#include "host/widgets/HistorialRegistro.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

class HistoryWindow : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        server_->signOn({QStringLiteral("ana"), QStringLiteral("clave"), 1}); // as the shell does
    }

    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }

    void changeSize(const QString& size) {
        q()->Edit();
        q()->FieldByName(QStringLiteral("COD_TALL"))->SetAsString(size);
        q()->Post();
    }

    // Opens the history with Ctrl+H's action; `search` may type a key and search again. The
    // rows shown, as "operation|field|old|new|user".
    QStringList shownHistory(const std::function<void(host::TfrmHistorialRegistro&)>& search = {}) {
        QStringList rows;
        sink.onModal = [&](QDialog& dialog) {
            auto& historial = dynamic_cast<host::TfrmHistorialRegistro&>(dialog);
            EXPECT_EQ(historial.windowTitle(), QStringLiteral("Historial del registro"));
            if (search)
                search(historial);
            for (int row = 0; row < historial.Cambios->rowCount(); ++row)
                rows << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(historial.Cambios->item(row, 2)->text(),
                                 historial.Cambios->item(row, 3)->text(),
                                 historial.Cambios->item(row, 4)->text(),
                                 historial.Cambios->item(row, 5)->text(),
                                 historial.Cambios->item(row, 1)->text());
            return int(QDialog::Accepted);
        };
        QAction* action = FrmRlEmtal->findChild<QAction*>(QStringLiteral("actHistorial"));
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        action->trigger();
        return rows;
    }

    ModalSink sink;
};

TEST_F(HistoryWindow, ShowsTheCurrentRecordsChangesNewestFirst) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 1.0}));
    EXPECT_EQ(shownHistory(), QStringList());
    changeSize(QStringLiteral("S"));
    changeSize(QStringLiteral("M"));
    const QStringList rows = shownHistory();
    ASSERT_FALSE(rows.isEmpty());
    // Sizes with their descriptions beside the codes.
    const QString back = QStringLiteral("Modificación|Talla|S - PEQUEÑA|M - MEDIANA|ana");
    const QString there = QStringLiteral("Modificación|Talla|M - MEDIANA|S - PEQUEÑA|ana");
    EXPECT_EQ(rows.first(), back);
    EXPECT_TRUE(rows.contains(there)) << rows.join(u'\n').toStdString();
    EXPECT_GT(rows.indexOf(there), 0);
}

TEST_F(HistoryWindow, ADeletedRecordIsFoundByItsKey) {
    ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    q()->Delete();
    ASSERT_FALSE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {100.0, 2.0}));
    QString result;
    const QStringList rows = shownHistory([&](host::TfrmHistorialRegistro& historial) {
        historial.Llave.value(QStringLiteral("COD_EMPL"))->setText(QStringLiteral("100"));
        historial.Llave.value(QStringLiteral("COD_PREN"))->setText(QStringLiteral("2"));
        historial.Buscar();
        result = historial.lblResultado->text();
    });
    EXPECT_TRUE(rows.contains(QStringLiteral("Eliminación|Talla|32 - TREINTA Y DOS|(vacío)|ana")))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(
        QStringLiteral("Eliminación|Identificación|100 - ANA MARIA PEREZ GOMEZ|(vacío)|ana")));
    EXPECT_EQ(result, QStringLiteral("%1 cambios, el más reciente primero.").arg(rows.size()));
}

} // namespace
