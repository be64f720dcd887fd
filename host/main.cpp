// station-host: opens the plant database, leaves the session rows, loads the
// plug-in from its own folder and calls its three exports.
#include "contract/Contrato.h"
#include "host/HostOptions.h"
#include "host/PluginLoader.h"
#include "host/service/AberturaServidor.h"
#include "host/service/MetricsServer.h"
#include "host/service/ServiceNotifier.h"
#include "labels/zpl/RenderizadorZpl.h"
#include "opc/ua/Pki.h"
#include "plantdb/PlantDatabase.h"
#include "plantdb/pg/PlantServer.h"
#include "platform/Error.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How the host ended, for a service manager: a configuration error is not worth a restart
// (RestartPreventExitStatus=), a plant server that could not be reached yet is.
constexpr int kExitConfiguracao = 2;
constexpr int kExitTransitorio = 75;  // EX_TEMPFAIL
constexpr int kExitFaltaGs1 = 3;      // --render-label: a GS1-128 barcode breaks the GS1 rules

int fail(const QString& message, int code = kExitConfiguracao) {
    std::fprintf(stderr, "station-host: %s\n", message.toLocal8Bit().constData());
    return code;
}

void writeSessionRows(db::Connection& conn, const host::HostOptions& o) {
    const QStringList lines{QStringLiteral("DEFAULT COMPANY=%1").arg(o.company),
                            QStringLiteral("LANGUAGE=%1").arg(o.language), QStringLiteral("USER NAME=%1").arg(o.user)};
    db::Transaction tx(conn);
    int order = 1;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        std::vector<db::Param> params{{QStringLiteral("NAME"), db::FieldType::String, QStringLiteral("*BDE*") + line.left(eq)},
                                      {QStringLiteral("VALOR"), db::FieldType::String, line.mid(eq + 1)},
                                      {QStringLiteral("ORDEM"), db::FieldType::Integer, order++}};
        conn.execute(QStringLiteral("INSERT INTO torva.torva_session (name, c_value, n_value) VALUES (:NAME, :VALOR, :ORDEM)"),
                     params, nullptr);
    }
    tx.commit();
}

/// Qt wants a private runtime folder and warns on every start without one (as root, as a
/// service): the host makes its own where none is set, so that operators and journals see
/// only the station's lines. A folder there that is not privately ours is left for Qt to
/// report.
void ensureRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QByteArray dir =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/producao-automatica-runtime-%1").arg(::getuid()));
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return;
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

/// --render-label: the file's first label into a PNG, so a plant checks a layout without
/// a printer. Nothing else of the station runs.
int renderLabel(int argc, char** argv, const host::HostOptions& o) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureRuntimeDir();
    QGuiApplication app(argc, argv);
    QFile file(o.renderLabel);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("não foi possível ler o arquivo da etiqueta: %1").arg(o.renderLabel));
    const QByteArray zpl = file.readAll();
    const labels::zpl::Renderizacao r = labels::zpl::renderiza(zpl, o.renderDpmm);
    if (!r.ignorados.isEmpty())
        std::fprintf(stderr, "station-host: aviso: comandos ignorados na etiqueta: %s\n",
                     r.ignorados.join(QStringLiteral(", ")).toLocal8Bit().constData());
    if (r.imagem.isNull())
        return fail(QStringLiteral("o arquivo não contém uma etiqueta ZPL (^XA ... ^XZ): %1").arg(o.renderLabel));
    if (!r.imagem.save(o.renderOut, "PNG"))
        return fail(QStringLiteral("não foi possível gravar a imagem: %1").arg(o.renderOut));
    std::printf("Etiqueta desenhada em %s (%d x %d pontos, %d pontos/mm)\n", o.renderOut.toLocal8Bit().constData(),
                r.imagem.width(), r.imagem.height(), o.renderDpmm);
    // The picture is still written: it shows what the printer would print.
    for (const QString& falta : r.faltasGs1)
        std::fprintf(stderr, "station-host: código de barras GS1-128 fora das regras GS1: %s\n", falta.toLocal8Bit().constData());
    return r.faltasGs1.isEmpty() ? 0 : kExitFaltaGs1;
}

}  // namespace

/// --opcua-certificate: what the plant's OPC UA server must be given to trust this station.
int mostraCertificadoOpcUa(const host::HostOptions& o) {
    try {
        const QString pasta = !o.opcPki.isEmpty() ? o.opcPki : qEnvironmentVariable("WTCLIENT_PKI");
        opc::ua::Pki pki(pasta.isEmpty() ? opc::ua::Pki::pastaPadrao() : pasta.toStdString());
        const auto propria = pki.propria();
        std::printf("Certificado OPC UA da estação: %s\nImpressão SHA-1: %s\nURI da aplicação: %s\n",
                    pki.arquivoCertificado().c_str(), opc::ua::impressaoHex(propria->certificado).c_str(),
                    opc::ua::kUriAplicacao);
        return 0;
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }
}

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const host::ParseResult parsed = host::parseOptions(args);
    if (parsed.help) {
        std::fputs(host::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parsed.options) return fail(parsed.error + QStringLiteral("\n") + host::usage());
    const host::HostOptions& o = *parsed.options;
    if (!o.renderLabel.isEmpty()) return renderLabel(argc, argv, o);
    if (o.opcuaCertificate) return mostraCertificadoOpcUa(o);

    if (o.headless || o.initDemo) qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureRuntimeDir();
    QApplication app(argc, argv);

    std::unique_ptr<db::Connection> conn;
    try {
        // A new demo plant works today: its orders, pre-labels and log rows are moved to it.
        const QDate demoDay = plantdb::demoDayAt(QDateTime::currentDateTime());
        if (plantdb::isServerConnection(o.databasePath)) {
            // Only --init-demo makes a plant, and only on an empty database.
            plantdb::ServerOptions server;
            server.create = o.initDemo;
            server.demo = true;
            server.demoDay = demoDay;
            server.refuseExisting = o.initDemo;
            // The plant's DBA sees which station and line each session is.
            const QString station = o.workstation.isEmpty() ? qEnvironmentVariable("ClientName") : o.workstation;
            if (!station.isEmpty()) server.applicationName += u' ' + station;
            if (o.lineId >= 0) server.applicationName += QStringLiteral(" linha %1").arg(o.lineId);
            conn = host::abreServidorAguardando(o.databasePath, server,
                                                std::chrono::seconds(o.headless && !o.initDemo ? o.dbWaitS : 0));
        } else if (o.databasePath.contains(QLatin1StringView("://"))) {
            // A connection text with a mistyped scheme: never repeated, it may carry a password.
            return fail(QStringLiteral("--db: esquema de conexão desconhecido (use postgresql://)"));
        } else {
            // Only --init-demo makes a plant, and only where nothing is yet (no file, or an
            // empty one): anything else given as --db is opened as it is or refused unchanged.
            const QFileInfo dbFile(o.databasePath);
            if (o.initDemo) {
                if (dbFile.exists() && !(dbFile.isFile() && dbFile.size() == 0))
                    return fail(QStringLiteral("o banco já existe: %1").arg(o.databasePath));
                QDir().mkpath(dbFile.absolutePath());
            } else if (!dbFile.exists()) {
                return fail(QStringLiteral("banco de dados não encontrado: %1 (crie-o com --init-demo)").arg(o.databasePath));
            }
            plantdb::OpenOptions open;
            open.path = o.databasePath;
            open.create = o.initDemo;
            open.demo = true;
            open.demoDay = demoDay;
            open.user = o.user;
            conn = plantdb::open(open);
        }
    } catch (const db::ServerUnreachable& e) {
        return fail(platform::messageOf(e), kExitTransitorio);
    } catch (const std::exception& e) {
        return fail(platform::messageOf(e));
    }
    if (o.initDemo) {
        std::printf("Banco de demonstração criado: %s\n", o.databasePath.toLocal8Bit().constData());
        return 0;
    }

    try {
        // The host's session carries its formats and company, on every session the
        // connection opens: the plug-in takes the session as the host hands it over.
        conn->executeOnEverySession(QStringLiteral("BEGIN TORVA.SET_NLS_PARAMETERS; END;"), {});
        conn->executeOnEverySession(QStringLiteral("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;"),
                                    {{QStringLiteral("empresa"), db::FieldType::Float, static_cast<double>(o.company)}});
        writeSessionRows(*conn, o);
        // The station reads these where a workstation's environment gives them.
        if (!o.workstation.isEmpty()) qputenv("ClientName", o.workstation.toLocal8Bit());
        if (!o.portMap.isEmpty()) qputenv(contract::kAmbienteMapaPortas, o.portMap.toLocal8Bit());
        // The OPC client library, loaded by the station, reads its settings from here.
        for (const auto& [nome, valor] : {std::pair{"WTCLIENT_ENDPOINTS", o.opcEndpoints}, std::pair{"WTCLIENT_ENDPOINT", o.opcEndpoint},
                                          std::pair{"WTCLIENT_USER", o.opcUser},
                                          std::pair{"WTCLIENT_PASSWORD_FILE", o.opcPasswordFile},
                                          std::pair{"WTCLIENT_SECURITY", o.opcSecurity}, std::pair{"WTCLIENT_PKI", o.opcPki},
                                          std::pair{"WTCLIENT_USER_CERTIFICATE", o.opcUserCertificate},
                                          std::pair{"WTCLIENT_USER_KEY", o.opcUserKey}})
            if (!valor.isEmpty()) qputenv(nome, valor.toLocal8Bit());
        if (o.opcTimeoutMs > 0) qputenv("WTCLIENT_TIMEOUT_MS", QByteArray::number(o.opcTimeoutMs));
        if (o.opcPublicacaoMs > 0) qputenv("WTCLIENT_PUBLISHING_MS", QByteArray::number(o.opcPublicacaoMs));
        if (o.opcAllowNone >= 0) qputenv("WTCLIENT_SECURITY_NONE", QByteArray::number(o.opcAllowNone));
        for (const auto& [nome, valor] : {std::pair{"WTCLIENT_PASSWORD_OVER_NONE", o.opcPasswordOverNone},
                                          std::pair{"WTCLIENT_ACCEPT_UNKNOWN_REVOCATION", o.opcAcceptUnknownRevocation},
                                          std::pair{"WTCLIENT_ACCEPT_HOST_MISMATCH", o.opcAcceptHostMismatch}})
            if (valor >= 0) qputenv(nome, QByteArray::number(valor));
        if (o.headless) {
            qputenv(contract::kAmbienteLinhaSemJanela, QByteArray::number(o.lineId));
            qputenv(contract::kAmbienteCaixasSemJanela, QByteArray::number(o.boxes));
            qputenv(contract::kAmbienteLogMaxMb, QByteArray::number(o.logMaxMb));
            qputenv(contract::kAmbienteLogDias, QByteArray::number(o.logDias));
        }
        // Taken before the station starts: a busy port is a set-up fault, not a half-run.
        std::unique_ptr<host::MetricsServer> metrics;
        if (o.headless && o.metricsPort != 0) {
            metrics = std::make_unique<host::MetricsServer>(QStringLiteral(STATION_VERSION));
            QString error;
            if (!metrics->listen(o.metricsAddress, o.metricsPort, error)) return fail(error);
        }
        host::PluginLoader plugin(QCoreApplication::applicationDirPath());
        plugin.sincroniza(conn.get());
        // Run as a service: the service manager hears of readiness, liveness and the stop.
        const auto notifier = o.headless ? host::ServiceNotifier::fromEnvironment() : nullptr;
        plugin.Ex_F_ProducaoAutomatizada(nullptr, o.modal ? 1 : 0);
        if (notifier) notifier->stopping();
        if (!o.modal) {
            QApplication::setQuitOnLastWindowClosed(true);
            app.exec();
        }
        plugin.LibExit();
    } catch (const std::exception& e) {
        return fail(platform::messageOf(e));
    }
    // The headless run leaves how it ended on the application object: a stop on an error
    // is not a success, so that a service manager starts the station again.
    return o.headless ? app.property(contract::kPropriedadeSaidaSemJanela).toInt() : 0;
}
