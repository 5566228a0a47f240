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
};

// Parses the arguments of the running application; prints help or errors and exits on them.
Options parseOptions(const QStringList& arguments);

} // namespace shell
