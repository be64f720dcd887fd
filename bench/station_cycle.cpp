// The box cycle's own cost on the demo plant: every box goes through decoding, the
// pre-label, line and order lookups, the rules, the box record with its log row and the
// label request (the label job is answered at once: its cost is bench_labels'). Runs
// the conveyor's answers (Torfresma) so the produced-quantity check is included.
//
//   Throughput: boxes/s, per-box median and p99 (ms).
//   Soak: 10,000 boxes; resident memory growth from box 1,000 to box 10,000.
//
//   bench_station_cycle [--benchmark_filter=...]   STATION_CYCLE_BOXES (default 2000)
#include "labels/U_GeraEtiquetaProducao.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "sim/core/PlcTagServer.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace {

double residenteMb() {
    std::ifstream f("/proc/self/statm");
    long total = 0, residente = 0;
    f >> total >> residente;
    return static_cast<double>(residente) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Planta {
    std::unique_ptr<db::SqliteConnection> conn = plantdb::openMemory(true);
    db::TDatabase database{QStringLiteral("Data_Base")};
    platform::ui::RecordingResponder respostas;
    std::unique_ptr<platform::ui::ScopedResponder> escopo;
    std::unique_ptr<sim::PlcTagServer> plc;
    std::unique_ptr<station::TF_ProducaoAutomatizada> tela;
    std::unique_ptr<station::TThreadLeitura> thread;

    explicit Planta(int caixas) {
        database.setHandle(conn.get());
        qputenv("ClientName", "ESTACAO01");
        escopo = std::make_unique<platform::ui::ScopedResponder>(respostas);
        sim::PlcTagServer::Config c;
        c.servidor = QStringLiteral("Kepware.KEPServerEX.V6");
        c.tagDtr = QStringLiteral("Linha01.PLC.DTR");
        c.tagDsr = QStringLiteral("Linha01.PLC.DSR");
        c.tagDados = QStringLiteral("Linha01.PLC.Dados");
        plc = std::make_unique<sim::PlcTagServer>(c);
        qputenv("WTCLIENT_ENDPOINT", QByteArray("127.0.0.1:") + QByteArray::number(plc->listen()));
        // Enough pre-labels and an order large enough for every box.
        conn->executeScript(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
            "DATA_CRIACAO, AMOSTRA) SELECT 5000000 + i, 1, 1, 1001, 46371.25, 'N' FROM n;"
            "UPDATE TORVA_PCP__ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1e9;").arg(caixas));
        tela = std::make_unique<station::TF_ProducaoAutomatizada>();
        tela->show();
        QComboBox* combo = tela->DBLookupComboBox1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == 1) combo->setCurrentIndex(i);
        thread = std::make_unique<station::TThreadLeitura>(*tela, tela->edtprogresso);
        thread->vEsteira = QStringLiteral("Torfresma");
        thread->RespostaEsteira = [](const QString&) {};
        thread->CriaEtiqueta = [](const labels::TEtiqueta&, bool) { return std::make_shared<std::atomic<bool>>(true); };
    }
    ~Planta() {
        thread->DesconectarThread();
        thread.reset();
        tela.reset();
    }

    /// One box; its time in milliseconds.
    double caixa(int i) {
        QElapsedTimer t;
        t.start();
        thread->ZeraVariaveisThread();
        thread->FRetorno = QStringLiteral("000010101%1R1008%21350g").arg(5000000 + i, 10, 10, QLatin1Char('0'));
        thread->ProcessaCaixaPadrao();
        // The status and grid refresh the box queued to the main thread.
        QCoreApplication::processEvents();
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
};

double percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void Vazao(benchmark::State& state) {
    const int caixas = qEnvironmentVariableIntValue("STATION_CYCLE_BOXES") > 0 ? qEnvironmentVariableIntValue("STATION_CYCLE_BOXES") : 2000;
    for (auto _ : state) {
        state.PauseTiming();
        Planta planta(caixas);
        std::vector<double> tempos;
        tempos.reserve(static_cast<size_t>(caixas));
        state.ResumeTiming();
        QElapsedTimer relogio;
        relogio.start();
        for (int i = 1; i <= caixas; ++i) tempos.push_back(planta.caixa(i));
        const double s = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
        state.counters["caixas_por_s"] = caixas / s;
        state.counters["mediana_ms"] = percentil(tempos, 0.5);
        state.counters["p99_ms"] = percentil(tempos, 0.99);
        if (planta.thread->vERRO.size() || !planta.respostas.messages.isEmpty()) state.SkipWithError("caixa rejeitada");
    }
}
BENCHMARK(Vazao)->Iterations(1)->Unit(benchmark::kSecond);

void Resistencia(benchmark::State& state) {
    for (auto _ : state) {
        Planta planta(10000);
        double aos1000 = 0;
        for (int i = 1; i <= 10000; ++i) {
            planta.caixa(i);
            if (i == 1000) aos1000 = residenteMb();
        }
        state.counters["rss_mb_1000"] = aos1000;
        state.counters["rss_mb_10000"] = residenteMb();
        state.counters["crescimento_mb"] = residenteMb() - aos1000;
    }
}
BENCHMARK(Resistencia)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
