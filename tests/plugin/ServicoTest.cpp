// The headless station as a service: what it tells systemd on the notify socket, and
// its metrics and health over HTTP.
#include "plantdb/PlantDatabase.h"
#include "support/Rede.h"
#include "support/ServidorUA.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <cstring>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// The datagram socket systemd listens on for a service's notifications.
class SocketNotificacao {
public:
    explicit SocketNotificacao(const QString& caminho) : caminho_(caminho) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray c = caminho.toLocal8Bit();
        std::memcpy(a.sun_path, c.constData(), std::min<size_t>(c.size(), sizeof a.sun_path - 1));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SocketNotificacao() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketNotificacao(const SocketNotificacao&) = delete;
    SocketNotificacao& operator=(const SocketNotificacao&) = delete;
    bool ok() const { return ok_; }

    /// The next datagram within `ms`, or empty.
    QByteArray Proxima(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return {};
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    /// Datagrams until one contains `texto` (kept in `vistas`), within `ms`.
    bool Espera(const QByteArray& texto, int ms, QList<QByteArray>& vistas) {
        QDeadlineTimer prazo(ms);
        while (!prazo.hasExpired()) {
            const QByteArray d = Proxima(static_cast<int>(prazo.remainingTime()));
            if (d.isEmpty()) continue;
            vistas << d;
            if (d.split('\n').contains(texto)) return true;
        }
        return false;
    }

private:
    QString caminho_;
    int fd_ = -1;
    bool ok_ = false;
};

class Servico : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = dir_.filePath(QStringLiteral("plant.db"));
        QProcess init;
        init.start(QStringLiteral(STATION_BIN_DIR "/station-host"), {QStringLiteral("--db"), db_, QStringLiteral("--init-demo")});
        ASSERT_TRUE(init.waitForFinished(60000));
        ASSERT_EQ(init.exitCode(), 0);
        ASSERT_NE(reservaEsteira_.porta(), 0);
        porta_ = reservaEsteira_.porta();
        plantdb::OpenOptions o;
        o.path = db_;
        o.create = false;
        plantdb::open(o)->executeScript(
            QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = %1, IMPRIME_ETIQUETA_ERRO = 0 "
                           "WHERE ID_LINHA_PRODUCAO = 3; UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '%2';")
                .arg(porta_)
                .arg(dir_.filePath(QStringLiteral("zebra.prn"))));
    }

    void Inicia(QProcess& p, const QProcessEnvironment& extra, const QStringList& mais = {},
                QProcess::ProcessChannelMode canais = QProcess::ForwardedErrorChannel) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO01"));
        env.insert(QStringLiteral("TMPDIR"), dir_.path());
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        env.remove(QStringLiteral("WATCHDOG_USEC"));
        env.remove(QStringLiteral("WATCHDOG_PID"));
        for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(canais);
        p.start(QStringLiteral(STATION_BIN_DIR "/station-host"),
                QStringList{QStringLiteral("--db"), db_, QStringLiteral("--headless"), QStringLiteral("--line"), QStringLiteral("3")} + mais);
    }

    /// One box on the conveyor line; its answer.
    QByteArray UmaCaixa(const QByteArray& linha = "0000101010000300001R1008%21350g") const {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, porta_);
        if (!s.waitForConnected(5000)) return {};
        return Envia(s, linha);
    }
    static QByteArray Envia(QTcpSocket& s, const QByteArray& linha) {
        s.write(linha);
        s.waitForReadyRead(10000);
        return s.readAll();
    }

    QTemporaryDir dir_;
    QString db_;
    testing_support::PortaReservada reservaEsteira_;  // held for the station processes the test starts
    quint16 porta_ = 0;
};

// Ready once the line's server listens and the reader waits, the watchdog fed while boxes
// come and go, and SIGTERM stops it as the stop button does: the answer left, exit 0.
TEST_F(Servico, ProntoVigiadoEParadoPeloSocketDeNotificacao) {
    SocketNotificacao notificacao(dir_.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(notificacao.ok());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath(QStringLiteral("notify")));
    extra.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("600000"));
    QProcess p;
    Inicia(p, extra);
    ASSERT_TRUE(p.waitForStarted());

    QList<QByteArray> vistas;
    ASSERT_TRUE(notificacao.Espera("READY=1", 30000, vistas)) << vistas.join("|").toStdString();
    // Readiness means the line answers now.
    EXPECT_FALSE(UmaCaixa().isEmpty());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(notificacao.Espera("WATCHDOG=1", 2000, vistas)) << i;
    EXPECT_EQ(vistas.count("READY=1\nSTATUS=Linha conectada, aguardando caixas"), 1);

    p.terminate();
    EXPECT_TRUE(notificacao.Espera("STOPPING=1", 20000, vistas));
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The stop saved the monitor log where the run was told to write.
    EXPECT_FALSE(QDir(dir_.path()).entryList({QStringLiteral("logEsteira*.doc")}, QDir::Files).isEmpty())
        << QDir(dir_.path()).entryList().join(u' ').toStdString();
}

// A box held up longer than the watchdog period (the database locked by another session)
// stops the pings, so systemd would restart the station; they resume once the box is done.
TEST_F(Servico, CaixaPresaParaOWatchdog) {
    SocketNotificacao notificacao(dir_.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(notificacao.ok());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath(QStringLiteral("notify")));
    extra.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));
    QProcess p;
    Inicia(p, extra);
    QList<QByteArray> vistas;
    ASSERT_TRUE(notificacao.Espera("READY=1", 30000, vistas));
    QTcpSocket esteira;
    esteira.connectToHost(QHostAddress::LocalHost, porta_);
    ASSERT_TRUE(esteira.waitForConnected(5000));
    ASSERT_TRUE(notificacao.Espera("WATCHDOG=1", 2000, vistas));

    sqlite3* trava = nullptr;
    ASSERT_EQ(sqlite3_open(db_.toUtf8().constData(), &trava), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(trava, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    esteira.write("0000101010000300001R1008%21350g");
    esteira.flush();
    // The longest silence while the box waits for the database.
    QElapsedTimer relogio;
    relogio.start();
    qint64 ultimo = 0, maiorSilencio = 0;
    while (relogio.elapsed() < 4000) {
        const QByteArray d = notificacao.Proxima(100);
        if (!d.split('\n').contains("WATCHDOG=1")) continue;
        maiorSilencio = std::max(maiorSilencio, relogio.elapsed() - ultimo);
        ultimo = relogio.elapsed();
    }
    maiorSilencio = std::max(maiorSilencio, relogio.elapsed() - ultimo);
    sqlite3_exec(trava, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(trava);
    EXPECT_GE(maiorSilencio, 2000);
    // The box ends (answered with its fault) and the pings come back.
    EXPECT_TRUE(esteira.waitForReadyRead(15000));
    EXPECT_TRUE(notificacao.Espera("WATCHDOG=1", 3000, vistas));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

// On the journal's stream each line carries its level and the line id; elsewhere the
// output stays as it was.
TEST_F(Servico, NoJournalCadaLinhaTemNivelELinha) {
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal" : "terminal");
        const QString saida = dir_.filePath(QStringLiteral("saida.txt"));
        QFile(saida).open(QIODevice::WriteOnly | QIODevice::Truncate);
        struct stat st {};
        ASSERT_EQ(::stat(saida.toLocal8Bit().constData(), &st), 0);
        QProcessEnvironment extra;
        if (journal) extra.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino));
        QProcess p;
        p.setStandardOutputFile(saida, QIODevice::Truncate);
        Inicia(p, extra, {QStringLiteral("--boxes"), QStringLiteral("1")});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray resposta;
        for (int i = 0; i < 100 && resposta.isEmpty(); ++i) {
            resposta = UmaCaixa();
            if (resposta.isEmpty()) QThread::msleep(100);
        }
        ASSERT_TRUE(p.waitForFinished(20000));
        QFile f(saida);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> linhas = f.readAll().split('\n');
        const auto tem = [&](const QByteArray& inicio) {
            return std::any_of(linhas.begin(), linhas.end(), [&](const QByteArray& l) { return l.startsWith(inicio); });
        };
        EXPECT_EQ(tem("<6>linha 3: Status: ERP Dispon"), journal);
        EXPECT_EQ(tem("<7>linha 3: "), journal);
        EXPECT_EQ(tem("<6>linha 3: ==== Resumo"), journal);
        EXPECT_EQ(tem("Status: ERP Dispon"), !journal);
    }
}

// Without a watchdog period the station only says ready and stopping.
TEST_F(Servico, SemWatchdogNaoHaPings) {
    SocketNotificacao notificacao(dir_.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(notificacao.ok());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath(QStringLiteral("notify")));
    QProcess p;
    Inicia(p, extra);
    QList<QByteArray> vistas;
    ASSERT_TRUE(notificacao.Espera("READY=1", 30000, vistas));
    EXPECT_FALSE(notificacao.Espera("WATCHDOG=1", 1000, vistas));
    p.terminate();
    EXPECT_TRUE(notificacao.Espera("STOPPING=1", 20000, vistas));
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

/// One HTTP exchange: the status line's code and the body (0: no answer, connection cut).
struct RespostaHttp {
    int status = 0;
    QByteArray corpo;
};

RespostaHttp Http(quint16 porta, const QByteArray& pedido, int ms = 5000) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(ms)) return {};
    s.write(pedido);
    QByteArray dados;
    QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired()) {
        if (const qsizetype fim = dados.indexOf("\r\n\r\n"); fim >= 0) {
            const QList<QByteArray> cabecalho = dados.left(fim).split('\n');
            qsizetype tamanho = 0;
            for (const QByteArray& l : cabecalho)
                if (l.toLower().startsWith("content-length:")) tamanho = l.mid(15).trimmed().toLongLong();
            if (dados.size() >= fim + 4 + tamanho)
                return {cabecalho.value(0).split(' ').value(1).toInt(), dados.mid(fim + 4, tamanho)};
        }
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0) break;
        s.waitForReadyRead(50);
        dados += s.readAll();
    }
    return {};
}

RespostaHttp Get(quint16 porta, const char* caminho) {
    return Http(porta, QByteArray("GET ") + caminho + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

/// The value of one sample of the exposition text (-1: absent).
double Amostra(const QByteArray& texto, const QByteArray& serie) {
    for (const QByteArray& l : texto.split('\n'))
        if (l.startsWith(serie + ' ')) return l.mid(serie.size() + 1).toDouble();
    return -1;
}

/// The station log rows by outcome, as the metrics name them.
QMap<QString, int> LinhasDoBanco(const QString& db) {
    QMap<QString, int> r;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return r;
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT substr(mensagem_erro, 1, 10), count(*) FROM TORVA_PCP__PRODUCAO_AUTOMATICA GROUP BY 1", -1, &st,
                       nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const QString codigo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        r[codigo.startsWith(QLatin1StringView("ERROR_")) ? codigo : QStringLiteral("aceita")] += sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
    // Box labels printed: the rows marked so.
    sqlite3_prepare_v2(h, "SELECT count(*) FROM TORVA_PCP__PRODUCAO_AUTOMATICA WHERE etiqueta_impressa = 1", -1, &st, nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW) r[QStringLiteral("etiquetas")] = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return r;
}

// The counters agree with the station's log rows, the health follows the conveyor's
// connection, and requests that are not a scrape are refused while boxes go on.
TEST_F(Servico, MetricasContamAsCaixasDoBancoESaudeSegueALinha) {
    const QMap<QString, int> antes = LinhasDoBanco(db_);
    const testing_support::PortaReservada reservaMetricas;
    ASSERT_NE(reservaMetricas.porta(), 0);
    const quint16 metricas = reservaMetricas.porta();
    QProcess p;
    Inicia(p, {}, {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricas)});
    ASSERT_TRUE(p.waitForStarted());
    // Served from before the station runs; then its reader waits, with no conveyor yet.
    RespostaHttp saude;
    for (int i = 0; i < 300 && !saude.corpo.contains("linha"); ++i) {
        saude = Get(metricas, "/health");
        if (!saude.corpo.contains("linha")) QThread::msleep(100);
    }
    EXPECT_EQ(saude.status, 503);
    EXPECT_TRUE(saude.corpo.contains("linha desconectada")) << saude.corpo.toStdString();

    QTcpSocket esteira;
    esteira.connectToHost(QHostAddress::LocalHost, porta_);
    ASSERT_TRUE(esteira.waitForConnected(5000));
    // The same pre-label twice (accepted, then refused as used), and a string that is none.
    EXPECT_FALSE(Envia(esteira, "0000101010000300001R1008%21350g").isEmpty());
    const RespostaHttp durante = Get(metricas, "/health");
    EXPECT_EQ(durante.status, 200) << durante.corpo.toStdString();
    EXPECT_FALSE(Envia(esteira, "0000101010000300001R1008%21350g").isEmpty());
    EXPECT_FALSE(Envia(esteira, "lixo").isEmpty());

    // Not a scrape: refused or cut off, and the line still answers meanwhile.
    QTcpSocket lento;
    lento.connectToHost(QHostAddress::LocalHost, metricas);
    ASSERT_TRUE(lento.waitForConnected(2000));
    lento.write("GET /metr");
    EXPECT_EQ(Http(metricas, "DELETE /metrics HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(Http(metricas, "\x16\x03\x01garbage\r\n\r\n").status, 400);
    // Cut off while it is still being sent: the 413 may be lost with the reset.
    const int grande = Http(metricas, "GET /metrics HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n").status;
    EXPECT_TRUE(grande == 413 || grande == 0) << grande;
    EXPECT_EQ(Get(metricas, "/config").status, 404);
    EXPECT_FALSE(Envia(esteira, "0000101010000300002R1008%21350g").isEmpty());
    EXPECT_TRUE(lento.waitForDisconnected(10000));

    const RespostaHttp r = Get(metricas, "/metrics");
    ASSERT_EQ(r.status, 200);
    QMap<QString, int> novas = LinhasDoBanco(db_);
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) novas[it.key()] -= it.value();
    const int etiquetas = novas.take(QStringLiteral("etiquetas"));
    EXPECT_GE(etiquetas, 1);
    EXPECT_EQ(Amostra(r.corpo, "producao_automatica_labels_total{result=\"printed\"}"), etiquetas) << r.corpo.toStdString();
    EXPECT_EQ(Amostra(r.corpo, "producao_automatica_labels_total{result=\"failed\"}"), 0);
    int total = 0;
    for (auto it = novas.cbegin(); it != novas.cend(); ++it) {
        if (it.value() == 0) continue;
        total += it.value();
        EXPECT_EQ(Amostra(r.corpo, "producao_automatica_boxes_total{outcome=\"" + it.key().toUtf8() + "\"}"), it.value())
            << it.key().toStdString() << "\n" << r.corpo.toStdString();
    }
    EXPECT_EQ(total, 4);
    EXPECT_EQ(Amostra(r.corpo, "producao_automatica_box_duration_seconds_count"), total);
    EXPECT_EQ(Amostra(r.corpo, "producao_automatica_box_duration_seconds_bucket{le=\"+Inf\"}"), total);
    EXPECT_EQ(Amostra(r.corpo, "producao_automatica_line_connected"), 1);
    EXPECT_GT(Amostra(r.corpo, "producao_automatica_last_box_timestamp_seconds"), 0);
    EXPECT_TRUE(r.corpo.contains("producao_automatica_build_info{version=\""));
    // Nothing of the database or the boxes' own values.
    EXPECT_FALSE(r.corpo.contains(db_.toUtf8()));
    EXPECT_FALSE(r.corpo.contains("21350"));

    // The conveyor gone: the line is down.
    esteira.disconnectFromHost();
    RespostaHttp depois;
    for (int i = 0; i < 50 && depois.status != 503; ++i) {
        depois = Get(metricas, "/health");
        if (depois.status != 503) QThread::msleep(100);
    }
    EXPECT_EQ(depois.status, 503);
    EXPECT_TRUE(depois.corpo.contains("linha desconectada"));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

// A PLC line's health is its OPC session: down while the server is away (also at the
// start, where the service waits for it instead of exiting), up once the station is back
// in step with the PLC, and the outage counted.
TEST_F(Servico, SaudeDaLinhaPLCSegueOServidorOPC) {
    auto servidor = std::make_unique<testing_support::ServidorUA>();
    ASSERT_TRUE(servidor->erro().isEmpty()) << servidor->erro().toStdString();
    const quint16 portaUA = servidor->porta();
    servidor->mata();
    const testing_support::PortaReservada reservaMetricas;
    const quint16 metricas = reservaMetricas.porta();
    QProcessEnvironment env;
    env.insert(QStringLiteral("WTCLIENT_ENDPOINTS"), QStringLiteral("Kepware.KEPServerEX.V6=opc.tcp://127.0.0.1:%1").arg(portaUA));
    env.insert(QStringLiteral("WTCLIENT_TIMEOUT_MS"), QStringLiteral("1000"));
    QProcess p;
    Inicia(p, env, {QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricas)});
    ASSERT_TRUE(p.waitForStarted());
    const auto saudeAte = [&](int status) {
        RespostaHttp r;
        for (int i = 0; i < 300 && (r.status != status || !r.corpo.contains("status")); ++i) {
            r = Get(metricas, "/health");
            if (r.status != status) QThread::msleep(100);
        }
        return r;
    };
    const RespostaHttp ausente = saudeAte(503);
    EXPECT_EQ(ausente.status, 503);
    EXPECT_TRUE(ausente.corpo.contains("linha desconectada")) << ausente.corpo.toStdString();

    servidor = std::make_unique<testing_support::ServidorUA>(testing_support::ServidorUA::Opcoes{{}, false, portaUA});
    ASSERT_TRUE(servidor->erro().isEmpty()) << servidor->erro().toStdString();
    EXPECT_EQ(saudeAte(200).status, 200);
    // The link is up once its items are registered; the round trip is that of the first
    // read after it, which may come a moment later.
    RespostaHttp m;
    for (int i = 0; i < 300 && Amostra(m.corpo, "producao_automatica_opc_round_trip_seconds") <= 0; ++i) {
        if (i > 0) QThread::msleep(100);
        m = Get(metricas, "/metrics");
    }
    EXPECT_GT(Amostra(m.corpo, "producao_automatica_opc_round_trip_seconds"), 0) << m.corpo.toStdString();
    EXPECT_EQ(Amostra(m.corpo, "producao_automatica_line_connected"), 1) << m.corpo.toStdString();
    // Each outage is one row and one return: the server absent at the start, and any slow
    // exchange a loaded machine adds.
    const QMap<QString, int> linhas = LinhasDoBanco(db_);
    const int quedas = linhas.value(QStringLiteral("ERROR_9995")) + linhas.value(QStringLiteral("ERROR_9996"));
    EXPECT_GE(quedas, 1);
    EXPECT_EQ(Amostra(m.corpo, "producao_automatica_opc_reconnects_total"), quedas) << m.corpo.toStdString();

    servidor->mata();
    EXPECT_EQ(saudeAte(503).status, 503);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

/// Scrapes until `pronto` holds of the body, for at most 30 s; the last body.
QByteArray MetricasAte(quint16 porta, const std::function<bool(const QByteArray&)>& pronto) {
    QByteArray corpo;
    for (QDeadlineTimer prazo(30000); !prazo.hasExpired(); QThread::msleep(50)) {
        corpo = Get(porta, "/metrics").corpo;
        if (pronto(corpo)) break;
    }
    return corpo;
}

// A box whose label did not print is owed until a resend prints it, also across a restart
// of the station in between.
TEST_F(Servico, EtiquetaDevidaAteOReenvioAImprimir) {
    const QString pasta = dir_.filePath(QStringLiteral("impressora"));  // missing: the label fails
    plantdb::OpenOptions o;
    o.path = db_;
    o.create = false;
    plantdb::open(o)->executeScript(
        QStringLiteral("UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '%1/zebra.prn';").arg(pasta));
    const testing_support::PortaReservada reservaMetricas;
    const quint16 metricas = reservaMetricas.porta();
    const auto devidas = [](const QByteArray& c) { return Amostra(c, "producao_automatica_labels_owed"); };
    const auto iniciada = [](const QByteArray& c) { return c.contains("producao_automatica_station_info{"); };
    const auto caixa = [&] {
        QByteArray resposta;
        for (QDeadlineTimer prazo(10000); resposta.isEmpty() && !prazo.hasExpired(); QThread::msleep(50)) resposta = UmaCaixa();
        return resposta;
    };
    {
        QProcess p;
        Inicia(p, {}, {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricas)});
        ASSERT_EQ(devidas(MetricasAte(metricas, iniciada)), 0);
        ASSERT_FALSE(caixa().isEmpty());
        const QByteArray c = MetricasAte(metricas, [&](const QByteArray& c) {
            return Amostra(c, "producao_automatica_labels_total{result=\"failed\"}") == 1;
        });
        EXPECT_EQ(devidas(c), 1) << c.toStdString();
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(20000));
    }
    QProcess p;
    Inicia(p, {}, {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricas)});
    EXPECT_EQ(devidas(MetricasAte(metricas, iniciada)), 1);
    ASSERT_TRUE(QDir().mkpath(pasta));
    ASSERT_FALSE(caixa().isEmpty());
    const QByteArray c = MetricasAte(metricas, [&](const QByteArray& c) { return devidas(c) == 0; });
    EXPECT_EQ(devidas(c), 0) << c.toStdString();
    EXPECT_EQ(Amostra(c, "producao_automatica_labels_total{result=\"printed\"}"), 1);
    EXPECT_TRUE(QFile::exists(pasta + QStringLiteral("/zebra.prn")));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
}

/// promtool, the plant's Prometheus tool, runs the rules' tests and checks the scrape and
/// the dashboard's expressions. The install script installs it (package prometheus).
QString Promtool() { return QStandardPaths::findExecutable(QStringLiteral("promtool")); }

struct Saida {
    int codigo = -1;
    QString texto;  // standard output and error
};

Saida Roda(const QString& programa, const QStringList& args, const QByteArray& entrada = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    if (!p.waitForStarted()) return {};
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString Fonte(const char* caminho) { return QStringLiteral(STATION_SOURCE_DIR "/") + QLatin1StringView(caminho); }

QByteArray Le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The dashboard's PromQL (its panels' queries and the selectors its variables take values
/// from) as Grafana sends it with every line and station chosen.
QStringList ExpressoesDoPainel() {
    const QJsonObject painel = QJsonDocument::fromJson(Le(Fonte("packaging/painel-grafana.json"))).object();
    QStringList r;
    for (const QJsonValue p : painel.value(QStringLiteral("panels")).toArray())
        for (const QJsonValue alvo : p.toObject().value(QStringLiteral("targets")).toArray())
            r << alvo.toObject().value(QStringLiteral("expr")).toString();
    static const QRegularExpression valores(QStringLiteral(R"(^label_values\((.+),\s*\w+\)$)"));
    for (const QJsonValue v : painel.value(QStringLiteral("templating")).toObject().value(QStringLiteral("list")).toArray()) {
        // A variable's query is its text, or an object holding it as the query editor saves it.
        const QJsonValue q = v.toObject().value(QStringLiteral("query"));
        if (const auto m = valores.match(q.isObject() ? q.toObject().value(QStringLiteral("query")).toString() : q.toString()); m.hasMatch())
            r << m.captured(1);
    }
    for (QString& e : r)
        for (const auto& [de, para] : {std::pair{"$__rate_interval", "5m"}, std::pair{"$__interval", "1m"},
                                       std::pair{"$__range", "1h"}, std::pair{"$line", ".*"}, std::pair{"$station", ".*"}})
            e.replace(QLatin1StringView(de), QLatin1StringView(para));
    return r;
}

/// The `expr:` of every rule of the alerts file, on one line or as a block under it.
QStringList ExpressoesDasRegras() {
    const QStringList linhas = QString::fromUtf8(Le(Fonte("packaging/alertas-prometheus.yml"))).split(u'\n');
    const auto recuo = [](const QString& l) { return static_cast<int>(l.size() - l.trimmed().size()); };
    QStringList r;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const qsizetype p = linhas[i].indexOf(QLatin1StringView("expr:"));
        if (p < 0) continue;
        if (const QString resto = linhas[i].mid(p + 5).trimmed(); resto != QLatin1StringView("|")) {
            r << resto;
            continue;
        }
        QString e;
        while (i + 1 < linhas.size() && (linhas[i + 1].trimmed().isEmpty() || recuo(linhas[i + 1]) > p)) e += linhas[++i] + u'\n';
        r << e;
    }
    return r;
}

// The shipped alert rules are valid and fire, and stay quiet, as their tests say.
TEST(PainelEAlertas, RegrasPassamNosTestesDoPromtool) {
    const QString promtool = Promtool();
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool ausente (pacote prometheus)";
    const Saida verificacao = Roda(promtool, {QStringLiteral("check"), QStringLiteral("rules"), Fonte("packaging/alertas-prometheus.yml")});
    EXPECT_EQ(verificacao.codigo, 0) << verificacao.texto.toStdString();
    const Saida testes = Roda(promtool, {QStringLiteral("test"), QStringLiteral("rules"), Fonte("tests/monitoramento/alertas-teste.yml")});
    EXPECT_EQ(testes.codigo, 0) << testes.texto.toStdString();
    EXPECT_EQ(ExpressoesDasRegras().size(), verificacao.texto.section(QStringLiteral("SUCCESS: "), 1).section(u' ', 0, 0).toInt());
}

// What a running station serves is what the dashboard and the rules ask for: a clean
// scrape as promtool lints it, every metric they name in it, and every dashboard query
// valid PromQL that finds series when the scrape is fed to Prometheus's rule engine (a
// second station on a PLC line beside it, for the OPC panels).
TEST_F(Servico, PainelEAlertasUsamAsMetricasDaEstacao) {
    const QString promtool = Promtool();
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool ausente (pacote prometheus)";
    const testing_support::PortaReservada reservaMetricas;
    const quint16 metricas = reservaMetricas.porta();
    QProcess p;
    Inicia(p, {}, {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricas)});
    MetricasAte(metricas, [](const QByteArray& c) { return c.contains("producao_automatica_station_info{"); });
    QTcpSocket esteira;
    esteira.connectToHost(QHostAddress::LocalHost, porta_);
    ASSERT_TRUE(esteira.waitForConnected(5000));
    // Accepted, then refused as used: both kinds of outcome.
    EXPECT_FALSE(Envia(esteira, "0000101010000300001R1008%21350g").isEmpty());
    EXPECT_FALSE(Envia(esteira, "0000101010000300001R1008%21350g").isEmpty());
    const QByteArray corpo = MetricasAte(metricas, [](const QByteArray& c) {
        return Amostra(c, "producao_automatica_box_duration_seconds_count") == 2 && Amostra(c, "producao_automatica_healthy") == 1;
    });
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));

    EXPECT_TRUE(corpo.contains("\nproducao_automatica_station_info{line=\"3\",station=\"ESTACAO01\",link=\"tcp\"} 1\n")) << corpo.toStdString();
    EXPECT_EQ(Amostra(corpo, "producao_automatica_healthy"), 1);
    EXPECT_EQ(Amostra(corpo, "producao_automatica_database_connected"), 1);
    EXPECT_EQ(Amostra(corpo, "producao_automatica_labels_owed"), 0);
    // The plant file's clock is the station's own.
    EXPECT_LT(std::abs(Amostra(corpo, "producao_automatica_clock_offset_seconds")), 1);
    EXPECT_NEAR(Amostra(corpo, "process_start_time_seconds"), QDateTime::currentSecsSinceEpoch(), 300);
    EXPECT_GT(Amostra(corpo, "process_resident_memory_bytes"), 1 << 20);
    EXPECT_GT(Amostra(corpo, "process_cpu_seconds_total"), 0);
    EXPECT_GT(Amostra(corpo, "process_open_fds"), 3);

    const Saida lint = Roda(promtool, {QStringLiteral("check"), QStringLiteral("metrics")}, corpo);
    EXPECT_EQ(lint.codigo, 0) << lint.texto.toStdString();
    EXPECT_TRUE(lint.texto.trimmed().isEmpty()) << lint.texto.toStdString();

    // Each sample as a series of two stations' scrapes, and the names they serve.
    QStringList series;
    QSet<QString> servidas;
    for (const QByteArray& linha : corpo.split('\n')) {
        if (linha.isEmpty() || linha.startsWith('#')) continue;
        const QString l = QString::fromUtf8(linha);
        const qsizetype fimNome = l.indexOf(QRegularExpression(QStringLiteral("[{ ]")));
        const QString nome = l.left(fimNome);
        servidas << nome;
        const QString rotulos = l[fimNome] == u'{' ? l.mid(fimNome + 1, l.lastIndexOf(u'}') - fimNome - 1) + u',' : QString();
        const double valor = l.section(u' ', -1).toDouble();
        const bool identidade = nome == QLatin1StringView("producao_automatica_station_info");
        for (const auto& [estacao, outra] :
             {std::pair{"e03:9101", rotulos}, std::pair{"e01:9101", QStringLiteral("line=\"1\",station=\"ESTACAO02\",link=\"opc\",")}})
            series << QStringLiteral("      - series: '%1{%2instance=\"%3\",job=\"producao-automatica\"}'\n        values: '%4x15'\n")
                          .arg(nome, identidade ? outra : rotulos, QLatin1StringView(estacao), QString::number(valor, 'f', 6));
    }
    series << QStringLiteral("      - series: 'up{instance=\"e03:9101\",job=\"producao-automatica\"}'\n        values: '1x15'\n");

    const QStringList painel = ExpressoesDoPainel();
    ASSERT_GT(painel.size(), 20);
    static const QRegularExpression nomeDeMetrica(QStringLiteral(R"(\b(?:producao_automatica|process)_[a-z0-9_]+)"));
    // Counted by the scale's weighing window, which this station does not have yet.
    const QString pesagens = QStringLiteral("producao_automatica_weighings_unstable_total");
    for (const QString& e : painel + ExpressoesDasRegras()) {
        EXPECT_FALSE(e.contains(u'$')) << "variável que o Grafana não conhece: " << e.toStdString();
        for (const auto& m : nomeDeMetrica.globalMatch(e))
            EXPECT_TRUE(m.captured() == pesagens || servidas.contains(m.captured())) << m.captured().toStdString();
    }

    // Each query a rule that fires while the query finds anything.
    QString regras = QStringLiteral("groups:\n  - name: painel\n    rules:\n");
    QString testes = QStringLiteral("rule_files: [painel.yml]\nevaluation_interval: 1m\ntests:\n  - interval: 1m\n    input_series:\n") +
                     series.join(QString()) + QStringLiteral("    alert_rule_test:\n");
    for (qsizetype i = 0; i < painel.size(); ++i) {
        regras += QStringLiteral("      - alert: Painel%1\n        expr: |\n          count(%2) >= 0\n").arg(i).arg(painel[i]);
        if (!painel[i].contains(pesagens))
            testes += QStringLiteral("      - eval_time: 10m\n        alertname: Painel%1\n        exp_alerts: [{exp_labels: {}}]\n").arg(i);
    }
    QTemporaryDir pasta;
    QFile r(pasta.filePath(QStringLiteral("painel.yml"))), t(pasta.filePath(QStringLiteral("teste.yml")));
    ASSERT_TRUE(r.open(QIODevice::WriteOnly) && t.open(QIODevice::WriteOnly));
    r.write(regras.toUtf8());
    t.write(testes.toUtf8());
    r.close();
    t.close();
    const Saida avaliacao = Roda(promtool, {QStringLiteral("test"), QStringLiteral("rules"), t.fileName()});
    EXPECT_EQ(avaliacao.codigo, 0) << avaliacao.texto.toStdString() << "\n" << regras.toStdString();
}

// A metrics port already taken stops the start with the reason, before the station runs.
TEST_F(Servico, PortaDeMetricasOcupadaEErroDeInicio) {
    QTcpServer ocupada;
    ASSERT_TRUE(ocupada.listen(QHostAddress::LocalHost, 0));
    QProcess p;
    Inicia(p, {}, {QStringLiteral("--metrics"), QString::number(ocupada.serverPort())}, QProcess::SeparateChannels);
    // The line's conveyor port is never opened while the start fails.
    bool esteiraEscutou = false;
    for (int i = 0; i < 300 && !p.waitForFinished(50); ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, porta_);
        esteiraEscutou = esteiraEscutou || s.waitForConnected(50);
    }
    ASSERT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_FALSE(esteiraEscutou);
    const QString erro = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(erro.contains(QStringLiteral("não foi possível escutar em")) && erro.contains(QStringLiteral(":%1").arg(ocupada.serverPort())))
        << erro.toStdString();
}

}  // namespace
