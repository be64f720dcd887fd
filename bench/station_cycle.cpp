// The station end to end on a conveyor line ('Torfresma', no weighing window): the
// screen is started as the operator does, a client plays the conveyor over a loopback
// socket and sends the next box as soon as the station has answered the last one. Each
// box is decoded, checked, recorded, labelled by the real label job (ZPL to a file
// port) and answered; the grid is refreshed after it. The plant database is a SQLite
// file, as at a plant.
//
//   Throughput: boxes/s, per-box median and p99 (ms, from sending the line string to
//   reading the answer), statements per box.
//   Soak: 10,000 boxes with the monitor log on, as the headless station runs (every
//   line also to a mirror, as headless prints them, and to the log file); resident
//   memory growth from box 1,000 to box 10,000, and the log file's size.
//
//   Throughput with panels: the same with the "Etiqueta" and "Estatísticas" panels on.
//
//   History: the station on a plant with a year of past boxes (pre-labels, box records and
//   station log rows, STATION_HISTORY_ROWS of each, default 1,000,000) beside a new plant, on
//   the plant file and on a plant server: boxes/s, per-box median and p99, grid refresh.
//
//   bench_station_cycle [--benchmark_filter=...]   STATION_CYCLE_BOXES (default 2000)
//   STATION_CYCLE_DEBUG=1 prints the monitor log and any message shown at the end.
#include "Percentil.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/EventLoop.h"
#include "support/HistoricoAnual.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"
#include "support/Rede.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

double residenteMb() {
    std::ifstream f("/proc/self/statm");
    long total = 0, residente = 0;
    f >> total >> residente;
    return static_cast<double>(residente) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}


/// The conveyor: one box at a time, the next one as soon as the answer is read.
class Esteira {
public:
    Esteira(quint16 porta, int caixas, std::function<void(int)> aposCaixa)
        : porta_(porta), caixas_(caixas), aposCaixa_(std::move(aposCaixa)) {}

    void executa() {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, porta_);
        if (!s.waitForConnected(5000)) return falha("sem conexão");
        // The station speaks the ANSI code page.
        const QByteArray ok = QStringLiteral("200: Transação OK").toLatin1();
        tempos.reserve(static_cast<size_t>(caixas_));
        QElapsedTimer relogio;
        for (int i = 1; i <= caixas_; ++i) {
            const QByteArray linha =
                QStringLiteral("000010101%1R1008%21350g\n").arg(5000000 + i, 10, 10, QLatin1Char('0')).toLatin1();
            relogio.start();
            s.write(linha);
            s.flush();
            QByteArray resposta;
            while (resposta.size() < ok.size()) {
                if (!s.waitForReadyRead(5000)) return falha("sem resposta");
                resposta += s.readAll();
            }
            tempos.push_back(static_cast<double>(relogio.nsecsElapsed()) / 1e6);
            if (!resposta.startsWith(ok)) return falha(resposta.constData());
            if (aposCaixa_) aposCaixa_(i);
        }
        terminou = true;
    }

    std::vector<double> tempos;
    std::atomic<bool> terminou{false};
    std::string erro;
    std::atomic<bool> falhou{false};

private:
    void falha(const char* porque) {
        erro = porque;
        falhou = true;
    }

    quint16 porta_;
    int caixas_;
    std::function<void(int)> aposCaixa_;
};

/// Runs the conveyor to its end while the main thread serves the screen.
bool rodaEsteira(station::TF_ProducaoAutomatizada& tela, const testing_support::RecordingResponder& respostas, Esteira& esteira,
                 std::string& erro) {
    QEventLoop laco;
    std::thread cliente([&] {
        esteira.executa();
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
    });
    laco.exec();
    cliente.join();
    if (esteira.falhou) erro = esteira.erro;
    if (qEnvironmentVariableIsSet("STATION_CYCLE_DEBUG")) {
        for (const auto& m : respostas.messages) qWarning() << m.text;
        qWarning() << tela.edtprogresso->text() << tela.mmMonitorar->toPlainText().right(3000);
    } else if (!respostas.messages.isEmpty()) {
        erro = "mensagem na tela";
    }
    return erro.empty();
}

/// Chooses line 3 on the screen.
void iniciaLinha3(station::TF_ProducaoAutomatizada& tela) {
    QComboBox* combo = tela.DBLookupComboBox1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == 3) {
            combo->setCurrentIndex(i);
            emit combo->activated(i);
        }
}

struct Estacao {
    QTemporaryDir pasta;
    std::unique_ptr<db::SqliteConnection> conn;
    db::TDatabase database{QStringLiteral("Data_Base")};
    testing_support::RecordingResponder respostas;
    std::unique_ptr<platform::ui::ScopedResponder> escopo;
    std::unique_ptr<station::TF_ProducaoAutomatizada> tela;
    // Held until the station listens on it: no other program takes it meanwhile.
    testing_support::PortaReservada reserva;
    quint16 porta = reserva.porta();

    /// `paineis`: the screen with its "Etiqueta" and "Estatísticas" panels on.
    explicit Estacao(int caixas, bool monitorar = false, bool paineis = false) {
        plantdb::OpenOptions o;
        o.path = pasta.filePath(QStringLiteral("planta.db"));
        o.demo = true;
        o.serverClock = [] { return platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0); };
        conn = plantdb::open(o);
        database.setHandle(conn.get());
        qputenv("ClientName", "ESTACAO01");
        escopo = std::make_unique<platform::ui::ScopedResponder>(respostas);
        // Pre-labels of line 3 like the demo's first one, and an order large enough for every box.
        conn->executeScript(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
            "ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, ULTIMA_ETIQUETA_LOTE, AMOSTRA, AMOSTRA_AUTOMATICA) "
            "SELECT 5000000 + i, 'A' || (5000000 + i), 3, 1, 1003, DATA_CRIACAO, 'TORVA', 0, 'N', 0 "
            "FROM n, TORVA_PCP__PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300001;"
            "UPDATE TORVA_PCP__ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1e9;"
            "UPDATE TORVA_PCP__LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = %2, IMPRIME_ETIQUETA_ERRO = 0 WHERE ID_LINHA_PRODUCAO = 3;"
            "UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '%3';")
                                .arg(caixas)
                                .arg(porta)
                                .arg(pasta.filePath(QStringLiteral("zebra.prn"))));
        tela = std::make_unique<station::TF_ProducaoAutomatizada>();
        tela->show();
        iniciaLinha3(*tela);
        if (monitorar) {
            // The headless station prints each line; here they go where nobody reads them.
            qputenv("TMPDIR", QFile::encodeName(pasta.path()));
            tela->EspelhoMonitor = [saida = std::make_shared<QFile>(QStringLiteral("/dev/null"))](const QString& linha) {
                if (!saida->isOpen()) saida->open(QIODevice::WriteOnly);
                saida->write(linha.toLocal8Bit() + '\n');
            };
        }
        if (monitorar || qEnvironmentVariableIsSet("STATION_CYCLE_DEBUG")) tela->cbMonitorar->click();
        if (paineis) {
            tela->cbEtiqueta->click();
            tela->cbEstatisticas->click();
        }
        tela->btnInicio->click();
    }

    ~Estacao() {
        QPointer<station::TThreadLeitura> t = station::ThreadLeitura.data();
        if (tela->btnInicio->text() == QLatin1StringView("Parar")) tela->btnInicio->click();
        testing_support::esperaAte([&] { return t.isNull(); }, 10000);
        tela.reset();
        QCoreApplication::processEvents();
    }

    bool roda(Esteira& esteira, std::string& erro) { return rodaEsteira(*tela, respostas, esteira, erro); }
};

int caixasPedidas() {
    const int n = qEnvironmentVariableIntValue("STATION_CYCLE_BOXES");
    return n > 0 ? n : 2000;
}

void vazao(benchmark::State& state, bool paineis) {
    const int caixas = caixasPedidas();
    for (auto _ : state) {
        state.PauseTiming();
        Estacao estacao(caixas, false, paineis);
        Esteira esteira(estacao.porta, caixas, {});
        const quint64 antes = estacao.conn->statementCount();
        state.ResumeTiming();
        QElapsedTimer relogio;
        relogio.start();
        std::string erro;
        if (!estacao.roda(esteira, erro)) {
            state.SkipWithError(erro.c_str());
            break;
        }
        const double s = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
        state.counters["caixas_por_s"] = caixas / s;
        state.counters["mediana_ms"] = percentil(esteira.tempos, 0.5);
        state.counters["p99_ms"] = percentil(esteira.tempos, 0.99);
        state.counters["comandos_por_caixa"] =
            static_cast<double>(estacao.conn->statementCount() - antes) / static_cast<double>(caixas);
    }
}
void Vazao(benchmark::State& state) { vazao(state, false); }
BENCHMARK(Vazao)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same with the label and statistics panels on: each label drawn, the chart redrawn
// every second, while the line runs.
void VazaoComPaineis(benchmark::State& state) { vazao(state, true); }
BENCHMARK(VazaoComPaineis)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// Past boxes of the plant with history (STATION_HISTORY_ROWS, default 1,000,000).
qint64 historicoPedido() {
    const qint64 n = qEnvironmentVariable("STATION_HISTORY_ROWS").toLongLong();
    return n > 0 ? n : 1'000'000;
}

/// The station of line 3 on the demo plant of either kind (a plant file, a database on a
/// plant server started here) with `historico` past boxes, a pre-label for each box to come.
struct EstacaoHistorico {
    testing_support::PlantDb plant;
    QTemporaryDir pasta;
    testing_support::RecordingResponder respostas;
    platform::ui::ScopedResponder escopo{respostas};
    std::unique_ptr<station::TF_ProducaoAutomatizada> tela;
    // Held until the station listens on it: no other program takes it meanwhile.
    testing_support::PortaReservada reserva;
    quint16 porta = reserva.porta();

    EstacaoHistorico(testing_support::Backend backend, qint64 historico, int caixas)
        : plant(backend, true, testing_support::PlantDb::Compartilhada{}) {
        if (historico > 0) testing_support::criaHistorico(plant.connection(), historico, QDate(2026, 12, 15));
        plant.freezeClock(platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0));
        qputenv("ClientName", "ESTACAO01");
        const QString copias = backend == testing_support::Backend::Sqlite
                                   ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                                    "INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, "
                                                    "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, "
                                                    "ULTIMA_ETIQUETA_LOTE, AMOSTRA, AMOSTRA_AUTOMATICA) "
                                                    "SELECT 5000000 + i, 'A' || (5000000 + i), 3, 1, 1003, DATA_CRIACAO, 'TORVA', 0, 'N', 0 "
                                                    "FROM n, TORVA_PCP__PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 300001; ANALYZE;")
                                   : QStringLiteral("INSERT INTO torva_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                                    "sequencial_produto, id_tabela_pcp, data_criacao, usuario_criacao, "
                                                    "ultima_etiqueta_lote, amostra, amostra_automatica) "
                                                    "SELECT 5000000 + g, 'A' || (5000000 + g), 3, 1, 1003, p.data_criacao, 'TORVA', 0, 'N', 0 "
                                                    "FROM torva_pcp.pre_etiqueta p, generate_series(1, %1) g "
                                                    "WHERE p.id_pre_etiqueta = 300001; ANALYZE;");
        plant.script(copias.arg(caixas));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1000000000"));
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1, IMPRIME_ETIQUETA_ERRO = 0 "
                                  "WHERE ID_LINHA_PRODUCAO = 3"),
                   {porta});
        plant.exec(QStringLiteral("UPDATE TORVA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :1"),
                   {pasta.filePath(QStringLiteral("zebra.prn"))});
        tela = std::make_unique<station::TF_ProducaoAutomatizada>();
        tela->show();
        iniciaLinha3(*tela);
        tela->btnInicio->click();
    }

    ~EstacaoHistorico() {
        QPointer<station::TThreadLeitura> t = station::ThreadLeitura.data();
        if (tela->btnInicio->text() == QLatin1StringView("Parar")) tela->btnInicio->click();
        testing_support::esperaAte([&] { return t.isNull(); }, 10000);
        tela.reset();
        QCoreApplication::processEvents();
    }
};

// The station on a plant with a year of history beside the same station on a new plant, on
// the plant file (0) and on the plant server (1): boxes/s, per-box median and p99, and the
// grid's refresh (the operator's refresh button: the day's newest buffer read and shown)
// median and p99 over 200 refreshes once the boxes are in.
void Historico(benchmark::State& state) {
    const auto backend = state.range(0) == 0 ? testing_support::Backend::Sqlite : testing_support::Backend::Postgres;
    const qint64 historico = state.range(1);
    const int caixas = caixasPedidas();
    for (auto _ : state) try {
        state.PauseTiming();
        EstacaoHistorico estacao(backend, historico, caixas);
        Esteira esteira(estacao.porta, caixas, {});
        state.ResumeTiming();
        QElapsedTimer relogio;
        relogio.start();
        std::string erro;
        if (!rodaEsteira(*estacao.tela, estacao.respostas, esteira, erro)) {
            state.SkipWithError(erro.c_str());
            break;
        }
        const double s = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
        std::vector<double> grade;
        for (int i = 0; i < 200; ++i) {
            relogio.start();
            estacao.tela->btnatualizarClick();
            grade.push_back(static_cast<double>(relogio.nsecsElapsed()) / 1e6);
        }
        state.counters["historico"] = static_cast<double>(historico);
        state.counters["caixas_por_s"] = caixas / s;
        state.counters["mediana_ms"] = percentil(esteira.tempos, 0.5);
        state.counters["p99_ms"] = percentil(esteira.tempos, 0.99);
        state.counters["grade_mediana_ms"] = percentil(grade, 0.5);
        state.counters["grade_p99_ms"] = percentil(grade, 0.99);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        break;
    }
}
BENCHMARK(Historico)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int backend : {0, 1})
            for (qint64 historico : {qint64(0), historicoPedido()}) b->Args({backend, historico});
    })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void Resistencia(benchmark::State& state) {
    constexpr int kCaixas = 10000;
    for (auto _ : state) {
        Estacao estacao(kCaixas, true);
        std::atomic<double> aos1000{0};
        Esteira esteira(estacao.porta, kCaixas, [&](int i) {
            if (i == 1000) aos1000 = residenteMb();
        });
        std::string erro;
        if (!estacao.roda(esteira, erro)) {
            state.SkipWithError(erro.c_str());
            break;
        }
        const double fim = residenteMb();
        state.counters["rss_mb_1000"] = aos1000.load();
        state.counters["rss_mb_10000"] = fim;
        state.counters["crescimento_mb"] = fim - aos1000.load();
        // The log file of the run so far (named at the stop).
        double logMb = 0;
        for (const QFileInfo& f : QDir(estacao.pasta.path()).entryInfoList({QStringLiteral("logEsteira*")}))
            logMb += static_cast<double>(f.size()) / (1024.0 * 1024.0);
        state.counters["log_mb"] = logMb;
    }
}
BENCHMARK(Resistencia)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
