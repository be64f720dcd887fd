// The operator's label preview: the demo box label (4 x 6 in, text, a box and a Code 128)
// drawn at 8 dots/mm, and the error label. Reports the median and the 99th percentile
// of single renderings (target: under 20 ms).
#include "Percentil.h"
#include "labels/U_EtiquetaZPL.h"
#include "labels/zpl/RenderizadorZpl.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

/// A demo layout with its markers filled as the station fills them for a box.
QByteArray etiquetaDemo(int layout) {
    // The demo database lives in memory and only for this call; the label text is copied out
    // before it closes.
    const auto conn = plantdb::openMemory(true);
    std::vector<db::Param> sem;
    db::ResultSet rs;
    conn->execute(QStringLiteral("SELECT LAYOUT_ETIQUETA FROM TORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = %1").arg(layout), sem,
                  &rs);
    // A layout id with no row gives empty ZPL, since front() on an empty list would be undefined.
    const QString zpl = rs.cells.empty() ? QString() : rs.cells.front().toString();
    // Names and values pair by position, so an entry added to one list needs its partner at the
    // same index in the other: PESO_LIQUIDO, the eighth name, takes "21,350", the eighth value.
    const QStringList colunas{"RAZAO_SOCIAL", "SIF", "DESCRICAO", "DESCRICAO_EXPORTACAO", "CODIGO_PRODUTO",
                              "DATA_PRODUCAO", "DATA_VALIDADE", "PESO_LIQUIDO", "PESO_BRUTO", "QUANTIDADE",
                              "NUMERO_CAIXA", "CODIGO_BARRAS", "ID_PRODUCAO_AUTOMATICA", "MENSAGEM_ERRO", "STRING_PLC",
                              "DATA_CRIACAO", "LINHA"};
    const QStringList valores{"Frigorífico Serra Azul Ltda", "4507", "CONTRA FILÉ BOVINO RESFRIADO", "51B76CCF725B5916810A",
                              "10101", "15/12/2026", "15/03/2027", "21,350", "22,350", "8", "00000121001",
                              "1010100000121001", "4711",
                              "Peso fora da tolerância do produto: 31,200 kg lidos, limite 25,000 kg.", "0101;10101;31200",
                              "15/12/2026 07:30:00", "Linha 01 - Desossa Resfriados (Asuan)"};
    return labels::SubstituiMarcadores(zpl, colunas, valores).toUtf8();
}

void renderiza(benchmark::State& state, int layout) {
    const QByteArray zpl = etiquetaDemo(layout);
    // Without an image the benchmark is marked as skipped, but the function goes on: the loop then
    // runs zero times and the empty check after it returns.
    if (labels::zpl::renderiza(zpl).imagem.isNull()) state.SkipWithError("no label");  // also loads the fonts
    std::vector<double> ms;
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        // The returned temporary is destroyed at the end of this statement, so freeing the image
        // counts in the measured time.
        benchmark::DoNotOptimize(labels::zpl::renderiza(zpl));
        const double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
        ms.push_back(d);
        // Manual time is given in seconds: a 12 ms rendering is reported as 0.012.
        state.SetIterationTime(d / 1000.0);
    }
    if (ms.empty()) return;
    state.counters["median_ms"] = percentil(ms, 0.5);
    state.counters["p99_ms"] = percentil(ms, 0.99);
}

void BM_RenderizaEtiquetaCaixa(benchmark::State& state) { renderiza(state, 1); }
void BM_RenderizaEtiquetaErro(benchmark::State& state) { renderiza(state, 3); }

// The fixed 500 iterations give the p99 enough samples, with about five renderings slower than it.
BENCHMARK(BM_RenderizaEtiquetaCaixa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_RenderizaEtiquetaErro)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first for the run to need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
