// Runs the host executable as a user would, headless.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ShellRun {
    int exitCode;
    QString output;
};

ShellRun runShell(const QStringList& arguments, const QTemporaryDir& home) {
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral(QUENDAL_PATH), arguments);
    EXPECT_TRUE(shell.waitForFinished(60000));
    return {shell.exitCode(), QString::fromUtf8(shell.readAll())};
}

TEST(Shell, ScreenshotPicturesTheEmbeddedWindowWithItsCaption) {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("ventana.png"));
    const ShellRun run = runShell({QStringLiteral("--screenshot"), picture,
                                   QStringLiteral("--password"), QStringLiteral("s3creta")},
                                  home);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(picture)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("s3creta")));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 724);
    EXPECT_GE(image.height(), 441);
}

TEST(Shell, ReportsAMissingModuleAndFails) {
    QTemporaryDir home;
    const ShellRun run =
        runShell({QStringLiteral("--module"), home.filePath(QStringLiteral("no.sdql")),
                  QStringLiteral("--screenshot"), home.filePath(QStringLiteral("x.png"))},
                 home);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("No se pudo cargar el módulo")))
        << run.output.toStdString();
}

TEST(Shell, NamesAMissingExport) {
    QTemporaryDir home;
    // A real shared library that is not a module.
    const ShellRun run =
        runShell({QStringLiteral("--module"), QStringLiteral(CORE_LIBRARY_PATH),
                  QStringLiteral("--screenshot"), home.filePath(QStringLiteral("x.png"))},
                 home);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("no exporta la función QOpLoadDll")))
        << run.output.toStdString();
}

} // namespace
