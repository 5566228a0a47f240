/*
 * Runs the lookup dialog against a demo database without a user and without blocking. SetUp builds
 * the database, the server factory, the target dataset and the global dialog Captura, and
 * applicantLookup or sizeLookup then fills the button before runLookup is called. runLookup leaves
 * the test's action in the sink, whose execModal shows the dialog, runs the action and returns the
 * dialog's result. The row, column and click helpers work on Captura directly, so they are valid
 * only between SetUp and TearDown.
 */
#include "LookupFixture.h"

#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Fields.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include "host/core/FormatSettings.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QDialog>
#include <QTest>

namespace lookup_testing {

namespace {

// Only statements for this provider are logged; scalar() uses another one, so its queries never
// mix with those a test counts.
const QString kLookupProvider = QStringLiteral("DtsPTemporal");

// Name and size are set before the field joins the dataset. A size of 0 leaves the field type's
// own default, as for the float fields.
template <class F> void addField(host::TDataSet& dataSet, const QString& name, int size = 0) {
    auto* field = new F(&dataSet);
    field->SetFieldName(name);
    if (size > 0)
        field->SetSize(size);
    field->SetDataSet(&dataSet);
}

// In viewport coordinates, which is why the clicks below go to the grid's viewport. Nothing is
// scrolled, so the row must already be visible.
QPoint rowCentre(int row) {
    host::TQuendalDBgrid& grid = *Captura->DBGrid1;
    return grid.visualRect(grid.model()->index(row, 0)).center();
}

} // namespace

int LookupSink::messageBox(const QString& text, host::MsgType type, int) {
    messages.append({text, type});
    return host::OK;
}

int LookupSink::execModal(QObject& object) {
    auto* captura = qobject_cast<TCaptura*>(&object);
    if (!captura) {
        otherDialogs.append(QString::fromLatin1(object.metaObject()->className()));
        return QDialog::Rejected;
    }
    // The same dialog serves every lookup of a test, so the previous result is cleared; otherwise
    // an action that closes nothing would repeat the last one.
    captura->setResult(host::mrNone);
    captura->show();
    if (onLookup)
        onLookup(*captura);
    lookupResult = captura->result();
    captura->hide();
    return lookupResult;
}

QStringList LookupSink::texts() const {
    QStringList result;
    for (const Message& message : messages)
        result.append(message.text);
    return result;
}

void LookupTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(path, db::DemoSize{2, 30, 60, 11});
    gStProtocolo.clear();
    // The factory is not unregistered in TearDown, so it holds its own copy of the path and a
    // share of the log instead of pointing into the fixture.
    host::registerServerFactory(QStringLiteral("local"), [path, log = log] {
        auto server = std::make_shared<appserver::LocalAppServer>(path);
        server->sessions().setStatementLog(
            [log](const QString& provider, const QString& text, const appserver::Params&) {
                if (provider == kLookupProvider)
                    log->append(text);
            });
        return server;
    });
    connection.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));

    addField<host::TFloatField>(target, QStringLiteral("COD_EMPL"));
    addField<host::TFloatField>(target, QStringLiteral("COD_PREN"));
    addField<host::TStringField>(target, QStringLiteral("COD_TALL"), 3);
    // The in-memory dataset takes its structure from the fields, which therefore have to be added
    // first.
    target.CreateDataSet();

    host::SetShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    host::setDialogSink(&sink);
    host::Application()->CreateForm(Captura);
    boton.SetName(QStringLiteral("QPFEmpleado"));
    boton.Conexion = &connection;
    boton.DataSet = &target;
}

// The sink is a member of the fixture, so the global pointer to it must be dropped before the
// fixture is destroyed. The dialog goes first, while the connection, button and target it worked
// with still exist.
void LookupTest::TearDown() {
    delete Captura;
    Captura = nullptr;
    host::setDialogSink(nullptr);
}

void LookupTest::applicantLookup() {
    boton.Titulo = QStringLiteral(" Lista de Empleado");
    boton.SQL = {QStringLiteral(" SELECT cod_empl, ape_empl, nom_empl FROM rl_emple "),
                 QStringLiteral(" WHERE cod_empr = 1")};
    // Variables and Destino pair up by position: a column of the result and the target field that
    // receives it.
    boton.Variables = {QStringLiteral("COD_EMPL")};
    boton.Destino = {QStringLiteral("COD_EMPL")};
    boton.Titulos = {QStringLiteral("Identificación"), QStringLiteral("Apellido"),
                     QStringLiteral("Nombre")};
}

void LookupTest::sizeLookup() {
    boton.Titulo = QStringLiteral(" Lista de Tallas / Prendas");
    boton.SQL = {QStringLiteral(" SELECT DISTINCT COD_PREN, DES_TALL, COD_TALL FROM BI_PRTAL "),
                 QStringLiteral(" WHERE COD_EMPR =1")};
    // Two columns are carried over, while DES_TALL is only displayed. Titulos has one heading for
    // each selected column, in the order of the SELECT.
    boton.Variables = {QStringLiteral("COD_PREN"), QStringLiteral("COD_TALL")};
    boton.Destino = boton.Variables;
    boton.Titulos = {QStringLiteral("Prenda"), QStringLiteral("Descripción Talla/ Prenda"),
                     QStringLiteral("Talla")};
}

bool LookupTest::runLookup(std::function<void(TCaptura&)> action) {
    sink.onLookup = std::move(action);
    return Captura->EjecutarCaptura(&boton);
}

QStringList LookupTest::lookupStatements() const {
    return *log;
}

QVariant LookupTest::scalar(const QString& statement) {
    host::SClientDataSet query;
    query.SetProviderName(QStringLiteral("DtsPGeneral"));
    query.SetRemoteServer(&connection);
    query.SetCommandText(statement);
    query.Open();
    return query.Fields().at(0)->AsVariant();
}

// Walks the dialog's own cursor, so a row selected earlier is lost; call it before moving to a
// row.
QStringList LookupTest::columnValues(const QString& column) {
    host::SClientDataSet& result = *Captura->CdsTmp;
    QStringList values;
    for (result.First(); !result.Eof(); result.Next())
        values.append(result.FieldByName(column)->AsString());
    result.First();
    return values;
}

QString LookupTest::current(const QString& column) {
    return Captura->CdsTmp->FieldByName(column)->AsString();
}

void LookupTest::clickRow(int row) {
    QTest::mouseClick(Captura->DBGrid1->viewport(), Qt::LeftButton, {}, rowCentre(row));
}

void LookupTest::doubleClickRow(int row) {
    clickRow(row);
    QTest::mouseDClick(Captura->DBGrid1->viewport(), Qt::LeftButton, {}, rowCentre(row));
}

void LookupTest::typeText(QWidget* widget, const QString& text) {
    // Each character travels as the event's text with no key code, so letters such as "ó" can be
    // typed too.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

void LookupTest::choose(int column) {
    Captura->CmbCampos->setCurrentIndex(column);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // it is emitted here by hand.
    emit Captura->CmbCampos->activated(column);
}

} // namespace lookup_testing
