/*
 * Turns the command line into an Options value, or ends the process with a message.
 * readCommandLine sets up a short-lived application object and names it, then parseOptions
 * declares the options, lets Qt's parser read the arguments and copies the values out. Defaults
 * are worked out while the options are declared, from the environment, the executable's folder and
 * the user's data folder, so the application must exist and have its name by then. protocolOf
 * settles which protocol and server may go together.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

// The system's login name in upper case, as user codes are stored.
QString loginName() {
    // LOGNAME is asked only when USER is unset or empty, and the fixed name stands in only when
    // LOGNAME is not set at all. USER=caja gives CAJA.
    const QString user = qEnvironmentVariable("USER");
    return (user.isEmpty() ? qEnvironmentVariable("LOGNAME", QStringLiteral("usuario")) : user)
        .toUpper();
}

// The module beside the executable (the build tree), else the one in the installed modules
// folder, QUENDAL_MODULES_DIR relative to the executable.
QString defaultModule() {
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("ZORUvuda.sdql");
    if (QFileInfo::exists(programs.filePath(name)))
        return programs.filePath(name);
    // This path is returned without a look at whether the module is there; cleanPath folds any
    // `..` steps between the two folders.
    return QDir::cleanPath(programs.filePath(QStringLiteral(QUENDAL_MODULES_DIR "/") + name));
}

// Qt builds this folder from the application's name, so nameApplication must have run. Nothing is
// created here: openEmbeddedServer makes the folder and the file when they are missing.
QString defaultAlias() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("quendal-demo.sqlite"));
}

// Leaves through std::exit, so callers need no return after it, and the destructors of their local
// objects do not run.
[[noreturn]] void refuse(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(EXIT_FAILURE);
}

// A server named without a protocol is reached over TLS; the local protocol never reaches one,
// so that a desktop told of a server never works on a local file instead.
QString protocolOf(const QCommandLineParser& parser, const QCommandLineOption& protocol,
                   const QCommandLineOption& server) {
    // With neither option the answer is local; with --server alone it is tls.
    if (!parser.isSet(protocol))
        return parser.isSet(server) ? QStringLiteral("tls") : QStringLiteral("local");
    const QString chosen = parser.value(protocol);
    // Only an explicit --protocol local can clash with a server. The message holds %1 twice, and
    // the one arg call fills both.
    if (chosen == QLatin1String("local") && parser.isSet(server))
        refuse(QStringLiteral("El protocolo local no llega al servidor %1: use --protocol tls "
                              "--server %1, o quite --server para trabajar en la base de datos "
                              "local.")
                   .arg(parser.value(server)));
    // The value is tested, not isSet, so an empty --server is refused here as well as an absent
    // one.
    if (chosen != QLatin1String("local") && parser.value(server).isEmpty())
        refuse(QStringLiteral("El protocolo %1 necesita el servidor: --server máquina:puerto.")
                   .arg(chosen));
    return chosen;
}

Options parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quendal: carga un módulo .sdql y muestra su ventana."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption protocol(
        QStringLiteral("protocol"),
        QStringLiteral("Protocolo del servidor de aplicaciones: local (la base de datos SQLite "
                       "de --alias), tls o tcp; con --server, tls por omisión."),
        QStringLiteral("protocolo"));
    const QCommandLineOption alias(
        QStringLiteral("alias"),
        QStringLiteral("Base de datos: archivo SQLite (local) o nombre en el servidor."),
        QStringLiteral("alias"), defaultAlias());
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Servidor de aplicaciones (host:puerto)."),
                                    QStringLiteral("servidor"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Código de usuario (por omisión, el de la "
                                                 "sesión del sistema)."),
                                  QStringLiteral("usuario"), loginName());
    const QCommandLineOption password(
        QStringLiteral("password"),
        QStringLiteral("Contraseña; mejor en la variable QUENDAL_PASSWORD."),
        QStringLiteral("contraseña"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("Código de la empresa."),
                                     QStringLiteral("empresa"), QStringLiteral("1"));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("Parámetros de filtro del módulo."),
                                    QStringLiteral("filtro"));
    const QCommandLineOption clientVersion(
        QStringLiteral("client-version"), QStringLiteral("Versión y fecha del cliente (V;F)."),
        QStringLiteral("version;fecha"),
        QStringLiteral("14.0;") + QDate::currentDate().toString(Qt::ISODate));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("Ruta del módulo .sdql."),
                                    QStringLiteral("ruta"), defaultModule());
    const QCommandLineOption bstr(QStringLiteral("bstr"),
                                  QStringLiteral("Cargar con QOpLoadDll (textos BSTR)."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Guardar una imagen PNG de la ventana tras cargarla y salir."),
        QStringLiteral("archivo"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Imprimir el reporte a PDF y salir."),
                                    QStringLiteral("archivo"));
    parser.addOptions({protocol, alias, server, user, password, company, filter, clientVersion,
                       module, bstr, screenshot, report});
    // For --help, --version, an unknown option or a missing value, process prints its answer and
    // exits, so the code below sees only arguments that parsed.
    parser.process(arguments);

    Options options;
    options.protocol = protocolOf(parser, protocol, server);
    options.alias = parser.value(alias);
    // The alias has a default, so its value cannot tell whether the user chose it. signOn needs to
    // know: an alias not given means the desktop's own demo file, or the remote server's own
    // database.
    options.aliasGiven = parser.isSet(alias);
    options.server = parser.value(server);
    options.user = parser.value(user);
    // isSet lets an empty password given on the command line win over the environment variable.
    options.password =
        parser.isSet(password) ? parser.value(password) : qEnvironmentVariable("QUENDAL_PASSWORD");
    options.company = parser.value(company);
    options.filter = parser.value(filter);
    options.clientVersion = parser.value(clientVersion);
    options.modulePath = parser.value(module);
    options.useBstr = parser.isSet(bstr);
    options.screenshot = parser.value(screenshot);
    options.report = parser.value(report);
    return options;
}

} // namespace

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("quendal"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDAL_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quendal"));
}

Options readCommandLine(int argc, char** argv) {
    // QCoreApplication needs no display. It is gone when this function returns, which leaves room
    // for the real application object, as Qt allows one at a time; it refers to `argc`, which
    // outlives it.
    const QCoreApplication reading(argc, argv);
    // Must come before parsing: --version prints the version set here, and the default alias lies
    // in a folder named after the application.
    nameApplication();
    return parseOptions(QCoreApplication::arguments());
}

} // namespace shell
