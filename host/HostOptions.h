#pragma once
// The host's command line.
#include <QHostAddress>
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
    QString workstation;  // the station's name ("ClientName"); empty: the environment's
    QString portMap;      // device overrides of port names, "COM1=/dev/ttyUSB0;LPT1=/dev/usb/lp0"
    QString configFile;
    /// The OPC client library's settings (WTCLIENT_ENDPOINTS, _ENDPOINT, _TIMEOUT_MS,
    /// _PUBLISHING_MS, _USER, _PASSWORD_FILE, _USER_CERTIFICATE, _USER_KEY, _SECURITY,
    /// _SECURITY_NONE, _PKI), so that a
    /// service's configuration file can carry them; empty: the environment's.
    QString opcEndpoints, opcEndpoint, opcUser, opcPasswordFile, opcSecurity, opcPki, opcUserCertificate, opcUserKey;
    int opcTimeoutMs = 0;
    int opcPublicacaoMs = 0;
    int opcAllowNone = -1;  // 0 or 1; -1: the environment's
    /// WTCLIENT_PASSWORD_OVER_NONE, _ACCEPT_UNKNOWN_REVOCATION, _ACCEPT_HOST_MISMATCH: 0 or 1; -1: the environment's.
    int opcPasswordOverNone = -1;
    int opcAcceptUnknownRevocation = -1;
    int opcAcceptHostMismatch = -1;
    /// --opcua-certificate: shows the station's OPC UA certificate (made if missing) and exits.
    bool opcuaCertificate = false;
    /// Where /metrics and /health are served (headless only); port 0: not served.
    QHostAddress metricsAddress{QHostAddress::LocalHost};
    quint16 metricsPort = 0;
    /// How long the headless station waits at its start for an unreachable plant server
    /// (0: not at all); the screen and --init-demo never wait.
    int dbWaitS = 60;
    /// Bounds of the headless line's monitor logs in its folder: all of them together, in
    /// MB, and their age in days (0: no bound).
    int logMaxMb = 500;
    int logDias = 30;
    /// --render-label: draws this ZPL file into `renderOut` (PNG) and exits, with no
    /// database and no plug-in.
    QString renderLabel;
    QString renderOut;
    int renderDpmm = 8;
};

/// "[ADDRESS:]PORT" ("9101", "0.0.0.0:9101", "[::1]:9101"); false when it is not one.
bool parseListenAddress(const QString& text, QHostAddress& address, quint16& port);

struct ParseResult {
    std::optional<HostOptions> options;
    QString error;  // set when the options are bad
    bool help = false;
};

/// The command line; `--config FILE` first takes the file's settings, and the options
/// given on the command line win over them.
ParseResult parseOptions(const QStringList& arguments);
QString usage();
/// The database file used when none is given: in the user's data folder.
QString defaultDatabasePath();

}  // namespace host
