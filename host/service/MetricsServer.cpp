#include "host/service/MetricsServer.h"

#include "contract/Contrato.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

namespace host {

namespace {

// A scrape is one short GET: anything larger, slower or otherwise is not one.
constexpr qint64 kMaxRequestBytes = 8 * 1024;
constexpr int kRequestTimeoutMs = 5000;
constexpr int kMaxConnections = 16;

QVariant stationState(const char* name) {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name) : QVariant();
}

void refuse(QTcpSocket* socket, const QByteArray& status) {
    // The HTTP server hears no more of this connection.
    QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    socket->readAll();
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

/// Hands the HTTP server only connections that behave like a scraper's.
class GuardedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).size() > kMaxConnections) {
            refuse(socket, "503 Service Unavailable");
            return;
        }
        // Connected before the HTTP server's own reader, so it sees each chunk first.
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QIODevice::readyRead, socket, [socket, received] {
            *received += socket->bytesAvailable();
            if (*received > kMaxRequestBytes) return refuse(socket, "413 Payload Too Large");
            const QByteArray start = socket->peek(4);
            if (!QByteArrayLiteral("GET ").startsWith(start.left(4))) refuse(socket, "400 Bad Request");
        });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        addPendingConnection(socket);
    }
};

QString labelValue(QString v) {
    return v.replace(u'\\', QLatin1StringView("\\\\")).replace(u'"', QLatin1StringView("\\\"")).replace(u'\n', QLatin1StringView("\\n"));
}

/// The figures every Prometheus client library exports of its process, from /proc, so that
/// a plant's usual panels for memory and CPU work on the stations too.
QString processMetrics() {
    QFile statFile(QStringLiteral("/proc/self/stat"));
    if (!statFile.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = statFile.readAll();
    // The fields after the command name, which may itself hold spaces and parentheses.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 22) return {};
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto field = [&f](int n) { return f[n - 3].toULongLong(); };  // numbered as proc(5) numbers them
    qint64 bootTime = 0;
    QFile procStat(QStringLiteral("/proc/stat"));
    if (procStat.open(QIODevice::ReadOnly))
        for (const QByteArray& l : procStat.readAll().split('\n'))
            if (l.startsWith("btime ")) bootTime = l.mid(6).trimmed().toLongLong();
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const qsizetype openFds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();

    QString t;
    const auto gauge = [&t](const char* name, const char* type, const char* text, double value) {
        t += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n%1 %4\n")
                 .arg(QLatin1StringView(name), QLatin1StringView(text), QLatin1StringView(type), QString::number(value, 'g', 15));
    };
    gauge("process_cpu_seconds_total", "counter", "Tempo de CPU do processo, usuário e sistema, em segundos.",
          static_cast<double>(field(14) + field(15)) / tick);
    gauge("process_open_fds", "gauge", "Descritores de arquivo abertos.", static_cast<double>(openFds));
    gauge("process_max_fds", "gauge", "Limite de descritores de arquivo abertos.", static_cast<double>(files.rlim_cur));
    gauge("process_virtual_memory_bytes", "gauge", "Memória virtual do processo, em bytes.", static_cast<double>(field(23)));
    gauge("process_resident_memory_bytes", "gauge", "Memória residente do processo, em bytes.",
          static_cast<double>(field(24)) * static_cast<double>(::sysconf(_SC_PAGESIZE)));
    gauge("process_start_time_seconds", "gauge", "Início do processo, em segundos desde 1970.",
          static_cast<double>(bootTime) + static_cast<double>(field(22)) / tick);
    return t;
}

}  // namespace

MetricsServer::MetricsServer(QString version) : version_(std::move(version)) {
    http_.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        QHttpServerResponse r("text/plain; version=0.0.4; charset=utf-8", metricsText());
        return r;
    });
    http_.route(QStringLiteral("/health"), QHttpServerRequest::Method::Get, [this] {
        const auto [status, body] = health();
        return QHttpServerResponse("application/json", body, static_cast<QHttpServerResponse::StatusCode>(status));
    });
}

bool MetricsServer::listen(const QHostAddress& address, quint16 port, QString& error) {
    auto* tcp = new GuardedTcpServer(&http_);
    if (!tcp->listen(address, port)) {
        error = QStringLiteral("métricas: não foi possível escutar em %1:%2: %3").arg(address.toString()).arg(port).arg(tcp->errorString());
        delete tcp;
        return false;
    }
    http_.bind(tcp);
    return true;
}

QByteArray MetricsServer::metricsText() const {
    const QVariantMap m = stationState(contract::kPropriedadeMetricas).toMap();
    QString t;
    const auto help = [&t](const char* name, const char* type, const char* text) {
        t += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(QLatin1StringView(name), QLatin1StringView(text), QLatin1StringView(type));
    };
    help("producao_automatica_build_info", "gauge", "Versão da estação.");
    t += QStringLiteral("producao_automatica_build_info{version=\"%1\"} 1\n").arg(labelValue(version_));

    help("producao_automatica_boxes_total", "counter", "Caixas respondidas, por resultado (aceita ou código do erro).");
    const QVariantMap caixas = m.value(QStringLiteral("caixas")).toMap();
    for (auto it = caixas.cbegin(); it != caixas.cend(); ++it)
        t += QStringLiteral("producao_automatica_boxes_total{outcome=\"%1\"} %2\n").arg(labelValue(it.key())).arg(it.value().toLongLong());

    help("producao_automatica_weighings_unstable_total", "counter",
         "Janelas de pesagem encerradas sem peso estável (vieram leituras, nenhuma estável pesou a caixa), por linha.");
    const QVariantMap instaveis = m.value(QStringLiteral("pesagensInstaveis")).toMap();
    for (auto it = instaveis.cbegin(); it != instaveis.cend(); ++it)
        t += QStringLiteral("producao_automatica_weighings_unstable_total{line=\"%1\"} %2\n").arg(labelValue(it.key())).arg(it.value().toLongLong());

    help("producao_automatica_box_duration_seconds", "histogram", "Tempo da string da linha até a resposta, por caixa.");
    const QVariantList baldes = m.value(QStringLiteral("duracaoBaldes")).toList();
    for (size_t i = 0; i <= contract::kLimitesDuracao.size(); ++i) {
        const QString le = i < contract::kLimitesDuracao.size() ? QString::number(contract::kLimitesDuracao[i]) : QStringLiteral("+Inf");
        t += QStringLiteral("producao_automatica_box_duration_seconds_bucket{le=\"%1\"} %2\n")
                 .arg(le)
                 .arg(baldes.value(static_cast<qsizetype>(i)).toLongLong());
    }
    t += QStringLiteral("producao_automatica_box_duration_seconds_sum %1\n").arg(m.value(QStringLiteral("duracaoSoma")).toDouble());
    t += QStringLiteral("producao_automatica_box_duration_seconds_count %1\n").arg(baldes.value(baldes.size() - 1).toLongLong());

    help("producao_automatica_labels_total", "counter", "Etiquetas de caixa impressas e que falharam.");
    t += QStringLiteral("producao_automatica_labels_total{result=\"printed\"} %1\n").arg(m.value(QStringLiteral("etiquetasImpressas")).toLongLong());
    t += QStringLiteral("producao_automatica_labels_total{result=\"failed\"} %1\n").arg(m.value(QStringLiteral("etiquetasFalhas")).toLongLong());
    help("producao_automatica_label_gs1_faults_total", "counter",
         "Faltas às regras GS1 nos códigos de barras GS1-128 das etiquetas de caixa enviadas (a etiqueta sai assim mesmo).");
    t += QStringLiteral("producao_automatica_label_gs1_faults_total %1\n").arg(m.value(QStringLiteral("faltasGs1")).toLongLong());
    help("producao_automatica_database_errors_total", "counter", "Caixas que encontraram uma falha do banco de dados.");
    t += QStringLiteral("producao_automatica_database_errors_total %1\n").arg(m.value(QStringLiteral("errosBanco")).toLongLong());
    help("producao_automatica_line_connected", "gauge", "1 enquanto a linha está conectada.");
    t += QStringLiteral("producao_automatica_line_connected %1\n").arg(stationState(contract::kPropriedadeConectada).toBool() ? 1 : 0);
    help("producao_automatica_opc_reconnects_total", "counter", "Vezes que a conexão com o servidor OPC voltou após cair.");
    t += QStringLiteral("producao_automatica_opc_reconnects_total %1\n").arg(stationState(contract::kPropriedadeReconexoesOPC).toLongLong());
    help("producao_automatica_opc_channel_security", "gauge",
         "Segurança do canal OPC UA: 1 sem segurança, 2 assinado, 3 assinado e cifrado, 0 desconhecida.");
    t += QStringLiteral("producao_automatica_opc_channel_security %1\n").arg(stationState(contract::kPropriedadeSegurancaOPC).toLongLong());
    help("producao_automatica_opc_round_trip_seconds", "gauge", "Duração da última leitura de um item OPC.");
    t += QStringLiteral("producao_automatica_opc_round_trip_seconds %1\n").arg(stationState(contract::kPropriedadeIdaVoltaOPC).toLongLong() / 1e6);
    help("producao_automatica_reader_alive", "gauge", "1 enquanto a thread de leitura roda.");
    t += QStringLiteral("producao_automatica_reader_alive %1\n").arg(stationState(contract::kPropriedadeLeitor).toBool() ? 1 : 0);
    help("producao_automatica_last_box_timestamp_seconds", "gauge", "Hora da última caixa (0: nenhuma ainda).");
    t += QStringLiteral("producao_automatica_last_box_timestamp_seconds %1\n").arg(m.value(QStringLiteral("ultimaCaixa")).toLongLong());

    // Known once the station has started: until then no sample, rather than a made-up one.
    const QVariantMap identity = stationState(contract::kPropriedadeIdentidade).toMap();
    if (!identity.isEmpty()) {
        help("producao_automatica_station_info", "gauge", "Linha e estação deste processo, para juntar às outras séries.");
        t += QStringLiteral("producao_automatica_station_info{line=\"%1\",station=\"%2\",link=\"%3\"} 1\n")
                 .arg(labelValue(identity.value(QStringLiteral("linha")).toString()),
                      labelValue(identity.value(QStringLiteral("estacao")).toString()),
                      labelValue(identity.value(QStringLiteral("enlace")).toString()));
    }
    help("producao_automatica_healthy", "gauge", "1 enquanto /health responde 200.");
    t += QStringLiteral("producao_automatica_healthy %1\n").arg(health().first == 200 ? 1 : 0);
    help("producao_automatica_labels_owed", "gauge", "Caixas gravadas cuja etiqueta ainda não foi impressa.");
    t += QStringLiteral("producao_automatica_labels_owed %1\n").arg(m.value(QStringLiteral("etiquetasDevidas")).toLongLong());
    if (const QVariant up = stationState(contract::kPropriedadeBancoConectado); up.isValid()) {
        help("producao_automatica_database_connected", "gauge",
             "1 enquanto a sessão com o banco da planta está aberta, segundo o último comando.");
        t += QStringLiteral("producao_automatica_database_connected %1\n").arg(up.toBool() ? 1 : 0);
        help("producao_automatica_database_reconnects_total", "counter", "Vezes que a sessão com o servidor da planta foi reaberta após cair.");
        t += QStringLiteral("producao_automatica_database_reconnects_total %1\n")
                 .arg(stationState(contract::kPropriedadeReconexoesBanco).toLongLong());
    }
    if (const QVariant offset = stationState(contract::kPropriedadeDiferencaRelogioUs); offset.isValid()) {
        help("producao_automatica_clock_offset_seconds", "gauge",
             "Relógio da estação menos o do servidor da planta, na última leitura da hora do servidor.");
        t += QStringLiteral("producao_automatica_clock_offset_seconds %1\n").arg(offset.toLongLong() / 1e6);
        help("producao_automatica_database_round_trip_seconds", "gauge", "Duração da última leitura da hora do servidor da planta.");
        t += QStringLiteral("producao_automatica_database_round_trip_seconds %1\n")
                 .arg(stationState(contract::kPropriedadeIdaVoltaBancoUs).toLongLong() / 1e6);
    }
    t += processMetrics();
    return t.toUtf8();
}

std::pair<int, QByteArray> MetricsServer::health() const {
    if (stationState(contract::kPropriedadeParando).toBool()) return {503, R"({"status":"parando"})"};
    if (!stationState(contract::kPropriedadeLeitor).toBool()) return {503, R"({"status":"thread de leitura parada"})"};
    if (!stationState(contract::kPropriedadeConectada).toBool()) return {503, R"({"status":"linha desconectada"})"};
    return {200, R"({"status":"ok"})"};
}

}  // namespace host
