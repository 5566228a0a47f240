// The host executable's command line: the nine load arguments and what to do after loading.
#pragma once

#include <QString>
#include <QStringList>

namespace shell {

struct Options {
    QString protocol;
    QString alias;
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
