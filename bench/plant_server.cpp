// Stations on one plant server: N station-host processes, headless, each on a conveyor
// line of its own, against one PostgreSQL server started here with its durable defaults
// (fsync and synchronous commit on). A client per station plays its conveyor over a
// loopback socket and sends the next box as soon as the station has answered the last.
// Each station has pre-labels of its own, so every box is accepted: what is measured is
// the plant server under several stations, not the losing side of a race.
//
//   Per run of N stations: boxes/s of all stations together, per-box median and p99 (ms,
//   from sending the line string to reading the answer), the server's statements per box
//   (pg_stat_statements: all of them, and those the station sent itself), the round trips
//   to the server per box (the stations' own count), and boxes lost or counted twice.
//
//   Failover: one station on a primary and its synchronous standby; the primary is killed a
//   third of the way and the standby promoted. The time from the death to the first "200"
//   after it, the promotion's own time, the steady median with synchronous replication, and
//   boxes lost or doubled (must be 0).
//
//   Each run of N stations is made on a new plant and on one with a year of history (pre-labels,
//   box records and station log rows, PLANT_SERVER_HISTORY_ROWS of each, default 1,000,000).
//
//   Distancia/<ms>: one station whose server is that far away, behind a loopback proxy that
//   holds what passes <ms> each way (a round trip of twice that). Per-box median and p99, and
//   the round trips per box as the proxy counts them (every time the station sends after an
//   answer), over PLANT_SERVER_DISTANCE_BOXES boxes (default 100) after a first one that
//   prepares the statements.
//
//   bench_plant_server [--benchmark_filter=...]   PLANT_SERVER_BOXES per station (default 300)
#include "Percentil.h"
#include "plantdb/pg/PlantServer.h"
#include "plantdb/PlantDatabase.h"
#include "support/HistoricoAnual.h"
#include "support/PgServer.h"
#include "support/PlantaCompartilhada.h"
#include "support/ProxyPg.h"
#include "support/Rede.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testing_support::consulta;
using testing_support::executa;

/// Past boxes of the plant with history (PLANT_SERVER_HISTORY_ROWS, default 1,000,000).
qint64 historicoPedido() {
    const qint64 n = qEnvironmentVariable("PLANT_SERVER_HISTORY_ROWS").toLongLong();
    return n > 0 ? n : 1'000'000;
}

int caixasPorEstacao() {
    const int n = qEnvironmentVariableIntValue("PLANT_SERVER_BOXES");
    return n > 0 ? n : 300;
}

int caixasADistancia() {
    const int n = qEnvironmentVariableIntValue("PLANT_SERVER_DISTANCE_BOXES");
    return n > 0 ? n : 100;
}

testing_support::PgServer& servidor() {
    static testing_support::PgServer s({QStringLiteral("max_connections=60"),
                                        QStringLiteral("shared_preload_libraries=pg_stat_statements"),
                                        QStringLiteral("pg_stat_statements.track=all")});
    return s;
}

/// The demo plant as the host makes it, with `historico` past boxes, made once per size:
/// each run gets a copy of it.
QString plantaModelo(testing_support::PgServer& pg, qint64 historico) {
    static std::map<qint64, QString> feitas;
    if (const auto it = feitas.find(historico); it != feitas.end()) return it->second;
    const QString nome = pg.newDatabase();
    const QString db = pg.uri(nome, QString::fromLatin1(testing_support::PgServer::kPlantUser));
    if (QProcess::execute(QStringLiteral(STATION_BIN_DIR "/station-host"), {QStringLiteral("--db"), db, QStringLiteral("--init-demo")}) != 0)
        throw db::DatabaseError(QStringLiteral("--init-demo falhou"));
    if (historico > 0)
        testing_support::criaHistorico(*plantdb::openServer(db), historico, plantdb::demoDayAt(QDateTime::currentDateTime()));
    feitas[historico] = nome;
    return nome;
}

/// `n` pre-labels of the demo's first kind from `primeira` + 1 on, and the line strings of
/// their boxes, each of another weight.
QStringList preEtiquetas(db::Connection& c, qint64 primeira, int n) {
    executa(c, QStringLiteral(
        "insert into torva_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto,"
        " id_tabela_pcp, data_criacao, usuario_criacao, ultima_etiqueta_lote, amostra, amostra_automatica)"
        " select %1 + g, 'A' || (%1 + g), 3, 1, 1003, p.data_criacao, 'TORVA', 0, 'N', 0"
        "   from torva_pcp.pre_etiqueta p, generate_series(1, %2) g where p.id_pre_etiqueta = 300001")
                   .arg(primeira)
                   .arg(n));
    QStringList caixas;
    for (int k = 1; k <= n; ++k)
        caixas << QStringLiteral("000010101") + QStringLiteral("%1").arg(primeira + k, 10, 10, QLatin1Char('0')) +
                      QStringLiteral("R1008%") + QString::number(20000 + k) + QStringLiteral("g\n");
    return caixas;
}

/// The round trips a station's boxes took by its own count, from the summary it prints at the end.
double idasDaEstacao(const QString& saida) {
    QFile f(saida);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray marca = "Idas e voltas ao servidor do banco desde a primeira caixa: ";
    const QByteArray texto = f.readAll();
    const qsizetype k = texto.lastIndexOf(marca);
    return k < 0 ? 0 : texto.mid(k + marca.size()).split('\n').value(0).trimmed().toDouble();
}

/// One station's conveyor: sends its boxes one at a time, timing each answer.
struct Esteira {
    // Held until the station process that listens on it is gone: no other program takes it meanwhile.
    std::unique_ptr<testing_support::PortaReservada> reserva = std::make_unique<testing_support::PortaReservada>();
    quint16 porta = reserva->porta();
    QStringList caixas;
    /// The first boxes are not timed; `aoMedir` runs once they are answered.
    int aquecimento = 0;
    std::function<void()> aoMedir;
    std::vector<double> tempos;
    QString erro;

    void executa() {
        QTcpSocket s;
        if (!testing_support::conectaQuandoOuvir(s, porta, 600, 100)) {
            erro = QStringLiteral("sem conexão");
            return;
        }
        const QByteArray ok = QStringLiteral("200: Transação OK").toLatin1();
        QElapsedTimer relogio;
        int enviadas = 0;
        for (const QString& caixa : caixas) {
            if (enviadas++ == aquecimento && aoMedir) aoMedir();
            relogio.start();
            s.write(caixa.toLatin1());
            s.flush();
            QByteArray resposta;
            while (resposta.size() < ok.size()) {
                if (!s.waitForReadyRead(10000)) {
                    erro = QStringLiteral("sem resposta");
                    return;
                }
                resposta += s.readAll();
            }
            if (enviadas > aquecimento) tempos.push_back(static_cast<double>(relogio.nsecsElapsed()) / 1e6);
            if (!resposta.startsWith(ok)) {
                erro = QString::fromLatin1(resposta);
                return;
            }
        }
    }
};

void Estacoes(benchmark::State& state) {
    const int estacoes = static_cast<int>(state.range(0));
    const qint64 historico = state.range(1);
    const int porEstacao = caixasPorEstacao();
    testing_support::PgServer& pg = servidor();
    if (!pg.running()) {
        state.SkipWithError(pg.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) try {
        state.PauseTiming();
        QTemporaryDir pasta;
        const QString db =
            pg.uri(pg.newDatabase(plantaModelo(pg, historico)), QString::fromLatin1(testing_support::PgServer::kPlantUser));
        const QString host = QStringLiteral(STATION_BIN_DIR "/station-host");
        std::unique_ptr<db::Connection> c = plantdb::openServer(db);
        executa(*c, QStringLiteral("create extension if not exists pg_stat_statements"));
        executa(*c, QStringLiteral("update torva_pcp.item_tabela_pcp set quantidade_produzir = 1000000000"));
        std::vector<Esteira> esteiras(static_cast<size_t>(estacoes));
        std::vector<std::unique_ptr<QProcess>> processos;
        for (int i = 0; i < estacoes; ++i) {
            const int linha = 21 + i;
            Esteira& e = esteiras[static_cast<size_t>(i)];
            const QString nome = QStringLiteral("ESTACAO%1").arg(linha);
            testing_support::preparaLinhaEsteira(*c, {linha, e.porta, nome, pasta.filePath(QStringLiteral("zebra_%1.prn").arg(linha))});
            // The demo's first pre-label, once per box of this station.
            e.caixas = preEtiquetas(*c, 5000000LL + 100000LL * i, porEstacao);
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("ClientName"), nome);
            env.insert(QStringLiteral("TMPDIR"), pasta.path());
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Its summary at the end tells the round trips its boxes took.
            p->setStandardOutputFile(pasta.filePath(QStringLiteral("saida_%1.txt").arg(linha)));
            p->start(host, {QStringLiteral("--db"), db, QStringLiteral("--headless"), QStringLiteral("--line"), QString::number(linha)});
            processos.push_back(std::move(p));
        }
        executa(*c, QStringLiteral("select pg_stat_statements_reset()"));
        state.ResumeTiming();

        QElapsedTimer relogio;
        relogio.start();
        std::vector<std::thread> clientes;
        for (Esteira& e : esteiras) clientes.emplace_back([&e] { e.executa(); });
        for (std::thread& t : clientes) t.join();
        const double segundos = static_cast<double>(relogio.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        std::vector<double> tempos;
        QString erro;
        for (const Esteira& e : esteiras) {
            tempos.insert(tempos.end(), e.tempos.begin(), e.tempos.end());
            if (!e.erro.isEmpty()) erro = e.erro;
        }
        const double comandos = testing_support::celula(
            consulta(*c, QStringLiteral("select sum(calls) n from pg_stat_statements s, pg_database d"
                                        " where s.dbid = d.oid and d.datname = current_database()")), 0, "n").toDouble();
        const double comandosTopo = testing_support::celula(
            consulta(*c, QStringLiteral("select sum(calls) n from pg_stat_statements s, pg_database d"
                                        " where s.dbid = d.oid and d.datname = current_database() and s.toplevel")), 0, "n").toDouble();
        const qint64 esperadas = static_cast<qint64>(estacoes) * porEstacao;
        if (qEnvironmentVariableIsSet("PLANT_SERVER_TOP")) {
            // Where the server's time per box goes: the statements that take most of it.
            const db::ResultSet top = consulta(*c, QStringLiteral(
                "select round(cast(total_exec_time as numeric), 1) ms, calls, left(regexp_replace(query, '\\s+', ' ', 'g'), 150) q"
                "  from pg_stat_statements where dbid = (select oid from pg_database where datname = current_database())"
                "  order by total_exec_time desc limit 100"));
            for (int i = 0; i < top.rowCount(); ++i)
                qWarning("%10.1f ms %7lld  %s", testing_support::celula(top, i, "ms").toDouble(),
                         static_cast<long long>(testing_support::celula(top, i, "calls").toInt()),
                         qPrintable(testing_support::celula(top, i, "q").toString()));
        }
        const db::ResultSet caixas = consulta(*c, QStringLiteral(
            "select count(*) registros, count(distinct id_pre_etiqueta) pre_etiquetas from torva_pcp.producao_automatica"
            " where id_lote_entrada is not null and id_pre_etiqueta >= 5000000 and id_pre_etiqueta < 6000000"));
        for (auto& p : processos) {
            p->terminate();
            if (!p->waitForFinished(20000)) p->kill();
        }
        double idas = 0;
        for (int i = 0; i < estacoes; ++i) idas += idasDaEstacao(pasta.filePath(QStringLiteral("saida_%1.txt").arg(21 + i)));
        state.ResumeTiming();
        if (!erro.isEmpty()) {
            state.SkipWithError(erro.toStdString().c_str());
            break;
        }
        const qint64 registros = testing_support::celula(caixas, 0, "registros").toInt();
        const qint64 distintas = testing_support::celula(caixas, 0, "pre_etiquetas").toInt();
        state.counters["historico"] = static_cast<double>(historico);
        state.counters["caixas_por_s"] = static_cast<double>(esperadas) / segundos;
        state.counters["mediana_ms"] = percentil(tempos, 0.5);
        state.counters["p99_ms"] = percentil(tempos, 0.99);
        state.counters["comandos_por_caixa"] = comandos / static_cast<double>(esperadas);
        state.counters["comandos_topo_por_caixa"] = comandosTopo / static_cast<double>(esperadas);
        state.counters["idas_por_caixa"] = idas / static_cast<double>(esperadas);
        state.counters["perdidas"] = static_cast<double>(esperadas - distintas);
        state.counters["duplicadas"] = static_cast<double>(registros - distintas);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        break;
    }
}
// Each number of stations on a new plant and on one with a year of history, side by side.
BENCHMARK(Estacoes)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int estacoes : {1, 2, 4, 8})
            for (qint64 historico : {qint64(0), historicoPedido()}) b->Args({estacoes, historico});
    })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

/// One station whose plant server is `atraso` ms away each way: what a box costs per
/// millisecond of distance, and the round trips that make it.
void Distancia(benchmark::State& state) {
    const std::chrono::microseconds atraso(state.range(0) * 1000);
    const int caixas = caixasADistancia();
    testing_support::PgServer& pg = servidor();
    if (!pg.running()) {
        state.SkipWithError(pg.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) try {
        state.PauseTiming();
        QTemporaryDir pasta;
        const QString usuario = QString::fromLatin1(testing_support::PgServer::kPlantUser);
        const QString banco = pg.newDatabase(plantaModelo(pg, 0));
        std::unique_ptr<db::Connection> c = plantdb::openServer(pg.uri(banco, usuario));
        executa(*c, QStringLiteral("update torva_pcp.item_tabela_pcp set quantidade_produzir = 1000000000"));
        Esteira e;
        const QString nome = QStringLiteral("ESTACAO21");
        testing_support::preparaLinhaEsteira(*c, {21, e.porta, nome, pasta.filePath(QStringLiteral("zebra.prn"))});
        e.caixas = preEtiquetas(*c, 5000000, caixas + 1);
        e.aquecimento = 1;
        testing_support::ProxyPg proxy(pg.socketPath(), atraso);
        quint64 idasAntes = 0;
        e.aoMedir = [&] { idasAntes = proxy.idasEVoltas(); };
        QProcess estacao;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ClientName"), nome);
        env.insert(QStringLiteral("TMPDIR"), pasta.path());
        estacao.setProcessEnvironment(env);
        estacao.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        estacao.setStandardOutputFile(pasta.filePath(QStringLiteral("saida.txt")));
        estacao.start(QStringLiteral(STATION_BIN_DIR "/station-host"),
                      {QStringLiteral("--db"), proxy.uri(banco, usuario), QStringLiteral("--headless"), QStringLiteral("--line"),
                       QStringLiteral("21")});
        state.ResumeTiming();

        e.executa();
        const quint64 idas = proxy.idasEVoltas() - idasAntes;

        state.PauseTiming();
        estacao.terminate();
        if (!estacao.waitForFinished(20000)) estacao.kill();
        const db::ResultSet r = consulta(*c, QStringLiteral(
            "select count(*) registros, count(distinct id_pre_etiqueta) pre_etiquetas from torva_pcp.producao_automatica"
            " where id_lote_entrada is not null and id_pre_etiqueta >= 5000000"));
        state.ResumeTiming();
        if (!e.erro.isEmpty()) {
            state.SkipWithError(e.erro.toStdString().c_str());
            break;
        }
        const qint64 registros = testing_support::celula(r, 0, "registros").toInt();
        const qint64 distintas = testing_support::celula(r, 0, "pre_etiquetas").toInt();
        state.counters["ms_cada_sentido"] = static_cast<double>(state.range(0));
        state.counters["mediana_ms"] = percentil(e.tempos, 0.5);
        state.counters["p99_ms"] = percentil(e.tempos, 0.99);
        state.counters["idas_por_caixa"] = static_cast<double>(idas) / caixas;
        // The station's own count, from its first box on (the one that prepares included).
        state.counters["idas_estacao_por_caixa"] = idasDaEstacao(pasta.filePath(QStringLiteral("saida.txt"))) / (caixas + 1);
        state.counters["perdidas"] = static_cast<double>(caixas + 1 - distintas);
        state.counters["duplicadas"] = static_cast<double>(registros - distintas);
    } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
        break;
    }
}
BENCHMARK(Distancia)->Arg(0)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// A conveyor that goes on through a failover: a rejected box is sent again (another
/// weighing), as the line does, until it is taken.
struct EsteiraDaQueda {
    // Held until the station process that listens on it is gone: no other program takes it meanwhile.
    testing_support::PortaReservada reserva;
    quint16 porta = reserva.porta();
    std::vector<qint64> preEtiquetas;
    std::atomic<int> respondidas{0};
    /// Pre-labels answered "200", each with the moment of its answer.
    std::vector<std::pair<qint64, qint64>> aceitas;
    std::vector<double> tempos;  // ms per answered box before the primary died
    std::atomic<qint64> morte{0};  // when the primary died (ms on `relogio`), 0 while alive
    QElapsedTimer relogio;
    QString erro;

    void executa() {
        QTcpSocket s;
        if (!testing_support::conectaQuandoOuvir(s, porta, 600, 100)) {
            erro = QStringLiteral("sem conexão");
            return;
        }
        relogio.start();
        int pesagem = 0;
        for (const qint64 pre : preEtiquetas) {
            for (;;) {
                const QString caixa = QStringLiteral("000010101") + QStringLiteral("%1").arg(pre, 10, 10, QLatin1Char('0')) +
                                      QStringLiteral("R1008%") + QString::number(20000 + ++pesagem) + QStringLiteral("g\n");
                const qint64 inicio = relogio.elapsed();
                s.write(caixa.toLatin1());
                s.flush();
                QByteArray resposta;
                while (!resposta.contains(':')) {
                    if (!s.waitForReadyRead(60000)) {
                        erro = QStringLiteral("sem resposta");
                        return;
                    }
                    resposta += s.readAll();
                }
                ++respondidas;
                if (morte == 0) tempos.push_back(static_cast<double>(relogio.elapsed() - inicio));
                if (resposta.startsWith("200")) {
                    aceitas.emplace_back(pre, relogio.elapsed());
                    break;
                }
            }
        }
    }
};

/// The primary dies under one station with a synchronous standby; the standby is promoted
/// at once. Reported: the time from the death to the first "200" after it, the promotion's
/// own time, the steady median with synchronous replication, and boxes lost or doubled.
void Failover(benchmark::State& state) {
    for (auto _ : state) try {
        state.PauseTiming();
        testing_support::PgServer primario({QStringLiteral("max_connections=60")});
        if (!primario.running()) {
            state.SkipWithError(primario.error().toStdString().c_str());
            break;
        }
        QTemporaryDir pasta;
        const QString banco = primario.newDatabase();
        const QString usuario = QString::fromLatin1(testing_support::PgServer::kPlantUser);
        const QString host = QStringLiteral(STATION_BIN_DIR "/station-host");
        if (QProcess::execute(host, {QStringLiteral("--db"), primario.uri(banco, usuario), QStringLiteral("--init-demo")}) != 0) {
            state.SkipWithError("--init-demo falhou");
            break;
        }
        EsteiraDaQueda e;
        const int caixas = 200;
        {
            std::unique_ptr<db::Connection> c = plantdb::openServer(primario.uri(banco, usuario));
            executa(*c, QStringLiteral("update torva_pcp.item_tabela_pcp set quantidade_produzir = 1000000000"));
            testing_support::preparaLinhaEsteira(*c, {21, e.porta, QStringLiteral("ESTACAO21"), pasta.filePath(QStringLiteral("zebra.prn"))});
            executa(*c, QStringLiteral(
                "insert into torva_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto,"
                " id_tabela_pcp, data_criacao, usuario_criacao, ultima_etiqueta_lote, amostra, amostra_automatica)"
                " select 5000000 + g, 'A' || (5000000 + g), 3, 1, 1003, p.data_criacao, 'TORVA', 0, 'N', 0"
                "   from torva_pcp.pre_etiqueta p, generate_series(1, %1) g where p.id_pre_etiqueta = 300001").arg(caixas));
        }
        for (int k = 1; k <= caixas; ++k) e.preEtiquetas.push_back(5000000 + k);
        testing_support::PgServer reserva(testing_support::PgServer::Standby{primario}, {QStringLiteral("max_connections=60")});
        if (!reserva.running()) {
            state.SkipWithError(reserva.error().toStdString().c_str());
            break;
        }
        primario.exec("ALTER SYSTEM SET synchronous_standby_names = '*'");
        primario.exec("SELECT pg_reload_conf()");
        const QString ambos = QStringLiteral("postgresql:///%1?host=%2,%3&port=5432,5432&user=%4")
                                  .arg(banco, primario.socketDir(), reserva.socketDir(), usuario);
        QProcess estacao;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO21"));
        env.insert(QStringLiteral("TMPDIR"), pasta.path());
        estacao.setProcessEnvironment(env);
        estacao.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        estacao.setStandardOutputFile(QProcess::nullDevice());
        estacao.start(host, {QStringLiteral("--db"), ambos, QStringLiteral("--headless"), QStringLiteral("--line"), QStringLiteral("21")});
        estacao.waitForStarted();
        state.ResumeTiming();

        std::thread cliente([&e] { e.executa(); });
        // A third of the way, the primary dies and the standby is promoted.
        while (e.respondidas < caixas / 3 && e.erro.isEmpty() && estacao.state() != QProcess::NotRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e.morte = std::max<qint64>(e.relogio.elapsed(), 1);
        primario.kill();
        QElapsedTimer promocao;
        promocao.start();
        reserva.promote();
        const double segundosPromocao = static_cast<double>(promocao.nsecsElapsed()) / 1e9;
        cliente.join();

        state.PauseTiming();
        estacao.terminate();
        if (!estacao.waitForFinished(20000)) estacao.kill();
        if (!e.erro.isEmpty()) {
            state.SkipWithError(e.erro.toStdString().c_str());
            break;
        }
        qint64 primeira = -1;
        for (const auto& [pre, quando] : e.aceitas)
            if (quando > e.morte && (primeira < 0 || quando < primeira)) primeira = quando;
        std::unique_ptr<db::Connection> c = plantdb::openServer(reserva.uri(banco, usuario));
        const db::ResultSet r = consulta(*c, QStringLiteral(
            "select count(*) registros, count(distinct id_pre_etiqueta) pre_etiquetas from torva_pcp.producao_automatica"
            " where id_lote_entrada is not null and id_pre_etiqueta >= 5000000"));
        const qint64 registros = testing_support::celula(r, 0, "registros").toInt();
        const qint64 distintas = testing_support::celula(r, 0, "pre_etiquetas").toInt();
        state.ResumeTiming();
        state.counters["queda_ate_200_s"] = primeira < 0 ? -1 : static_cast<double>(primeira - e.morte) / 1e3;
        state.counters["promocao_s"] = segundosPromocao;
        state.counters["mediana_sincrona_ms"] = percentil(e.tempos, 0.5);
        state.counters["perdidas"] = static_cast<double>(caixas - distintas);
        state.counters["duplicadas"] = static_cast<double>(registros - distintas);
    } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
        break;
    }
}
BENCHMARK(Failover)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
