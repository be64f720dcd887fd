// The PLC line end to end over OPC UA: the station started as the operator does, its PLC
// behind the tests' node-opcua server, which offers the next box as soon as the station
// says it is ready again. Each box is read, checked, recorded, labelled (ZPL to a file
// port) and handed back with the handshake.
//
//   Boxes per second, and per box the median and p99 (ms) from the data-ready tag set to
//   the station's "0", as the PLC sees it; Read requests per box. Side by side: a server
//   with security None (cifrado:0) and one with Basic256Sha256 SignAndEncrypt only (cifrado:1).
//   Targets: a box's cycle under 50 ms at p99; no more than three Read requests per box
//   (the poll that finds it, the box's characters, the check that they held still).
//
//   bench_opcua_cycle   STATION_OPCUA_BOXES (default 300)
#include "Percentil.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"
#include "support/EventLoop.h"
#include "support/RecordingResponder.h"
#include "support/ServidorUA.h"
#include "support/ServidorUACifrado.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

int caixasPedidas() {
    const int n = qEnvironmentVariableIntValue("STATION_OPCUA_BOXES");
    return n > 0 ? n : 300;
}

double leituras(testing_support::ServidorUA& s) {
    return s.comando(QStringLiteral("reads"), QStringLiteral("reads")).section(u' ', 0, 0).toDouble();
}

void Vazao(benchmark::State& state) {
    const int caixas = caixasPedidas();
    const bool cifrado = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir pasta;
        plantdb::OpenOptions o;
        o.path = pasta.filePath(QStringLiteral("planta.db"));
        o.demo = true;
        o.serverClock = [] { return platform::DateTime::fromDate(2026, 12, 15, 7, 0, 0); };
        auto conn = plantdb::open(o);
        db::TDatabase database(QStringLiteral("Data_Base"));
        database.setHandle(conn.get());
        qputenv("ClientName", "ESTACAO01");
        testing_support::RecordingResponder respostas;
        platform::ui::ScopedResponder escopo(respostas);
        // Pre-labels of line 1 like the demo's pre-label 100002, and an order large enough for all.
        conn->executeScript(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO TORVA_PCP__PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, "
            "ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, ULTIMA_ETIQUETA_LOTE, AMOSTRA, AMOSTRA_AUTOMATICA) "
            "SELECT 5000000 + i, 'A' || (5000000 + i), 1, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, DATA_CRIACAO, 'TORVA', 0, 'N', 0 "
            "FROM n, TORVA_PCP__PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 100002;"
            "UPDATE TORVA_PCP__ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1e9;"
            "UPDATE TORVA_PCP__LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0 WHERE ID_LINHA_PRODUCAO = 1;"
            "UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '%2';")
                                .arg(caixas)
                                .arg(pasta.filePath(QStringLiteral("zebra.prn"))));
        testing_support::ServidorUA servidor(cifrado ? testing_support::servidorCifrado(pasta) : testing_support::ServidorUA::Opcoes{});
        if (!servidor.erro().isEmpty()) {
            state.SkipWithError(servidor.erro().toUtf8().constData());
            break;
        }
        qputenv("WTCLIENT_ENDPOINTS", "Kepware.KEPServerEX.V6=" + servidor.url().toUtf8());
        for (int i = 1; i <= caixas; ++i)
            servidor.caixa(QStringLiteral("000010101%1R1008%21350g").arg(5000000 + i, 10, 10, QLatin1Char('0')));
        auto tela = std::make_unique<station::TF_ProducaoAutomatizada>();
        tela->show();
        QComboBox* combo = tela->DBLookupComboBox1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == 1) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
            }
        const double leituras0 = leituras(servidor);
        state.ResumeTiming();

        QElapsedTimer relogio;
        relogio.start();
        tela->btnInicio->click();
        const bool todas = testing_support::esperaAte([&] { return servidor.retiradas() >= caixas; }, 30000 + caixas * 1000);
        const double s = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        const double pedidos = leituras(servidor) - leituras0;
        std::vector<double> ciclos;
        for (const QString& c : servidor.comando(QStringLiteral("cycles"), QStringLiteral("cycles")).split(u',', Qt::SkipEmptyParts))
            ciclos.push_back(c.toDouble());
        tela->btnInicio->click();
        testing_support::esperaAte([] { return station::ThreadLeitura.isNull(); }, 10000);
        tela.reset();
        for (const char* v : {"WTCLIENT_ENDPOINTS", "WTCLIENT_PKI", "WTCLIENT_SECURITY_NONE"}) qunsetenv(v);
        state.ResumeTiming();
        if (!todas || !respostas.messages.isEmpty()) {
            state.SkipWithError(todas ? respostas.messages.first().text.toUtf8().constData() : "caixas não retiradas");
            break;
        }
        state.counters["caixas_por_s"] = caixas / s;
        state.counters["mediana_ms"] = percentil(ciclos, 0.5);
        state.counters["p99_ms"] = percentil(ciclos, 0.99);
        // Polls of the idle moments between boxes are counted too: an upper bound.
        state.counters["leituras_por_caixa"] = pedidos / caixas;
    }
}
BENCHMARK(Vazao)->ArgName("cifrado")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
