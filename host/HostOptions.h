#pragma once
// The host's command line.
#include <QString>
#include <QStringList>
#include <optional>

namespace host {

struct HostOptions {
    QString databasePath;
    bool initDemo = false;
    bool modal = true;
    bool headless = false;
    int lineId = -1;  // -1: none given
    int boxes = 0;
    int language = 1;
    int company = 1;
    QString user = QStringLiteral("TORVA");
};

struct ParseResult {
    std::optional<HostOptions> options;
    QString error;  // set when the options are bad
    bool help = false;
};

ParseResult parseOptions(const QStringList& arguments);
QString usage();
/// The database file used when none is given: in the user's data folder.
QString defaultDatabasePath();

}  // namespace host
