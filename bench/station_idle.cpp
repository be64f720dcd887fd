// Idle is idle: the station started on a line whose simulator sends nothing, for a
// while, and the whole process's CPU time (every thread, simulators included) over
// the wall time, with the monitor log on as the service runs it: the log's bytes per
// minute, and on OPC UA the Read requests per second the server served. Target: under
// 2 % of one core on every supplier, and no log line per poll.
//
//   bench_station_idle [--benchmark_filter=...]     STATION_IDLE_SECONDS (default 10)
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/ports/PortNames.h"
#include "platform/ui/Dialogs.h"
#include "sim/core/BarcodeReaderSim.h"
#include "sim/core/ConveyorSim.h"
#include "sim/core/PackingMachineSim.h"
#include "sim/core/PlcTagServer.h"
#include "sim/core/ScaleSimulator.h"
#include "sim/core/SimHost.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/RecordingResponder.h"
#include "support/Rede.h"
#include "support/ServidorUA.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

double cpuSegundos() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void serve(int ms) {
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

int segundos() {
    const int s = qEnvironmentVariableIntValue("STATION_IDLE_SECONDS");
    return s > 0 ? s : 10;
}

/// The demo plant with the station on one line; `prepara` sets the line's simulator up;
/// `pedidos`, where the server counts them, the requests it has served.
void ociosa(benchmark::State& state, int idLinha, const std::function<std::shared_ptr<void>(db::SqliteConnection&)>& prepara,
            const std::function<double()>& pedidos = {}) {
    auto conn = plantdb::openMemory(true);
    db::TDatabase database(QStringLiteral("Data_Base"));
    database.setHandle(conn.get());
    qputenv("ClientName", "ESTACAO01");
    testing_support::RecordingResponder respostas;
    platform::ui::ScopedResponder escopo(respostas);
    const std::shared_ptr<void> simulador = prepara(*conn);

    auto tela = std::make_unique<station::TF_ProducaoAutomatizada>();
    tela->show();
    QComboBox* c = tela->DBLookupComboBox1;
    for (int i = 0; i < c->count(); ++i)
        if (c->itemData(i).toInt() == idLinha) c->setCurrentIndex(i);
    auto bytesDoLog = std::make_shared<qint64>(0);
    tela->EspelhoMonitor = [bytesDoLog](const QString& linha) { *bytesDoLog += linha.toUtf8().size() + 1; };
    tela->cbMonitorar->click();
    tela->btnInicio->click();
    if (!station::ThreadLeitura) {
        state.SkipWithError("a estação não iniciou");
        return;
    }
    serve(500);  // set-up and the first handshake are not idle time

    for (auto _ : state) {
        const double cpu0 = cpuSegundos();
        const qint64 log0 = *bytesDoLog;
        const double pedidos0 = pedidos ? pedidos() : 0;
        QElapsedTimer relogio;
        relogio.start();
        serve(segundos() * 1000);
        const double cpu = cpuSegundos() - cpu0;
        const double parede = static_cast<double>(relogio.elapsed()) / 1000.0;
        state.SetIterationTime(parede);
        state.counters["cpu_pct_de_um_nucleo"] = 100.0 * cpu / parede;
        state.counters["log_bytes_por_min"] = static_cast<double>(*bytesDoLog - log0) * 60.0 / parede;
        if (pedidos) state.counters["leituras_por_s"] = (pedidos() - pedidos0) / parede;
    }
    if (!respostas.messages.isEmpty()) state.SkipWithError(respostas.messages.first().text.toUtf8().constData());
    tela->btnInicio->click();
    tela.reset();
    serve(50);
}

void Asuan(benchmark::State& state) {
    ociosa(state, 1, [](db::SqliteConnection&) {
        sim::PlcTagServer::Config c;
        c.servidor = QStringLiteral("Kepware.KEPServerEX.V6");
        c.tagDtr = QStringLiteral("Linha01.PLC.DTR");
        c.tagDsr = QStringLiteral("Linha01.PLC.DSR");
        c.tagDados = QStringLiteral("Linha01.PLC.Dados");
        auto plc = std::make_shared<sim::PlcTagServer>(c);
        qputenv("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(plc->listen()));
        return plc;
    });
}
BENCHMARK(Asuan)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// The PLC behind an OPC UA server (node-opcua, a process of its own: only the
/// station's side is counted, as the plant's server runs elsewhere).
void AsuanOpcUa(benchmark::State& state) {
    std::string erro;
    std::weak_ptr<testing_support::ServidorUA> visto;
    ociosa(
        state, 1,
        [&](db::SqliteConnection&) {
            auto servidor = std::make_shared<testing_support::ServidorUA>();
            erro = servidor->erro().toStdString();
            qputenv("WTCLIENT_ENDPOINTS", "Kepware.KEPServerEX.V6=" + servidor->url().toUtf8());
            visto = servidor;
            return servidor;
        },
        [&] {
            const auto s = visto.lock();
            return s ? s->comando(QStringLiteral("reads"), QStringLiteral("reads")).section(u' ', 0, 0).toDouble() : 0.0;
        });
    if (!erro.empty()) state.SkipWithError(erro.c_str());
    qunsetenv("WTCLIENT_ENDPOINTS");
}
BENCHMARK(AsuanOpcUa)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void Aplipack(benchmark::State& state) {
    ociosa(state, 2, [](db::SqliteConnection& conn) {
        auto maquina = std::make_shared<sim::PackingMachineSim>();
        std::vector<db::Param> p{{QStringLiteral("1"), {}, db::Variant(static_cast<qint64>(maquina->listen()))}};
        conn.execute(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET HOST_AUTOMATIZACAO = '127.0.0.1', "
                                    "PORT_AUTOMATIZACAO = :1 WHERE ID_LINHA_PRODUCAO = 2"),
                     p, nullptr);
        return maquina;
    });
}
BENCHMARK(Aplipack)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void Torfresma(benchmark::State& state) {
    // Held for the run: no other program takes the port before the station listens on it.
    const testing_support::PortaReservada reserva;
    ociosa(state, 3, [porta = reserva.porta()](db::SqliteConnection& conn) {
        std::vector<db::Param> p{{QStringLiteral("1"), {}, db::Variant(static_cast<qint64>(porta))}};
        conn.execute(QStringLiteral("UPDATE TORVA_PCP__LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :1 WHERE ID_LINHA_PRODUCAO = 3"), p,
                     nullptr);
        sim::ConveyorSim::Config c;
        c.porta = porta;
        auto esteira = std::make_shared<sim::ConveyorSim>(c);
        esteira->start();  // connects once the station listens
        return esteira;
    });
}
BENCHMARK(Torfresma)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// The reader waits for a code while the scale keeps sending its reading every 100 ms,
/// as an indicator on continuous output does.
void LeitorBalanca(benchmark::State& state) {
    ociosa(state, 4, [](db::SqliteConnection&) {
        struct Linha {
            sim::SimHost<sim::BarcodeReaderSim> leitor;
            sim::SimHost<sim::SerialScaleSim> balanca{sim::ScaleOptions{}};
        };
        auto linha = std::make_shared<Linha>();
        platform::ports::setPortAlias(QStringLiteral("COM2"), linha->leitor->slavePath());
        platform::ports::setPortAlias(QStringLiteral("COM3"), linha->balanca->slavePath());
        return linha;
    });
}
BENCHMARK(LeitorBalanca)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
