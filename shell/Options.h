// The host executable's command line: the nine load arguments and what to do after loading.
#pragma once

#include <QString>
#include <QStringList>

namespace shell {

struct Options {
    QString protocol;
    QString alias;
    // The alias was given on the command line (a remote server is otherwise asked for its own
    // database).
    bool aliasGiven = false;
    QString server;
    QString user;
    QString password;
    QString company;
    QString filter;
    QString clientVersion; // "version;date"
    QString modulePath;
    bool useBstr = false;
    QString screenshot;
    QString report;

    bool embeddedDefault() const { return protocol == QLatin1String("local"); }
    // Writes a picture or a report and ends: nobody looks at the window.
    bool headless() const { return !screenshot.isEmpty() || !report.isEmpty(); }
};

// Names the application, its version and its display name (on any application object).
void nameApplication();

// Reads the command line before the windowing system is started, so that --help, --version
// and mistakes are answered without a display; prints them and exits.
Options readCommandLine(int argc, char** argv);

} // namespace shell
