// Box labels from the request to the bytes in a file port: one ZPL label with thirty
// markers, and one field-layout label of the demo data. Reports the median and the
// 99th percentile of single labels (target: a ZPL label under 5 ms).
#include "Percentil.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "plantdb/PlantDatabase.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

// The demo plant in memory, plus one ZPL layout built here: the constructor generates a SELECT
// with thirty columns and a label with thirty matching markers, and stores both as layout 90.
struct Planta {
    Planta() : conn(plantdb::openMemory(true)), database(QStringLiteral("Data_Base")) {
        database.setHandle(conn.get());
        qputenv("ClientName", "ESTACAO01");
        // Thirty markers: columns of the product, the company and the request.
        QString colunas, zpl = QStringLiteral("^XA^CI28\n");
        // The order matters: position i becomes column C(i+1), and the loop below treats index 23,
        // the TEXTO_UNICODE expression, in its own way. The loop bound must equal the number of
        // entries.
        const char* expressoes[] = {
            "P.CODIGO_PRODUTO", "P.DESCRICAO", "P.CODIGO_BARRA", "E.RAZAO_SOCIAL", "E.SIF", "E.CNPJ",
            ":NUMERO_CAIXA", "TO_CHAR(:DATA_PRODUCAO, 'DD/MM/YYYY')", "TO_CHAR(:DATA_VALIDADE, 'DD/MM/YYYY')",
            "TO_CHAR(:DATA_IMPRESSA, 'DD/MM/YY HH24:MI')", "TO_CHAR(:PESO_LIQUIDO, 'FM990D000', 'NLS_NUMERIC_CHARACTERS='',.''')",
            "TO_CHAR(:PESO_BRUTO, 'FM990D000', 'NLS_NUMERIC_CHARACTERS='',.''')",
            "TO_CHAR(:TARA_CAIXA, 'FM990D000', 'NLS_NUMERIC_CHARACTERS='',.''')",
            "TO_CHAR(:TARA_EMBALAGEM, 'FM990D000', 'NLS_NUMERIC_CHARACTERS='',.''')", ":QUANTIDADE", ":NUMERO_LOTE",
            ":SEQUENCIAL_PRODUTO", ":CODIGO_EMPRESA", ":CODIGO_FABRICA", ":ID_IDIOMA", "P.DIAS_VALIDADE",
            "P.PESO_LIQUIDO", "NVL(PP.DESCRICAO, P.DESCRICAO)", "TORVA_VEN.PKG_LAYOUT_EXP.TEXTO_UNICODE(PX.DESCRICAO)",
            "P.CODIGO_PRODUTO || :NUMERO_CAIXA", "TO_CHAR(:DATA_PRODUCAO, 'YYMMDD')", "TO_CHAR(:DATA_VALIDADE, 'YYMMDD')",
            "LPAD(TO_CHAR(:PESO_LIQUIDO * 100, 'FM000000'), 6, '0')", "P.ESPECIE_VOLUME", ":CRACHA"};
        // Column and marker get the same number, which is what ties them together. The fields
        // stand 38 dots apart: i = 0 is printed at y = 30, i = 29 at y = 1132.
        for (int i = 0; i < 30; ++i) {
            colunas += (i ? QStringLiteral(",\n ") : QString()) + QString::fromUtf8(expressoes[i]) +
                       QStringLiteral(" C%1").arg(i + 1);
            // Index 23 is column C24, the only one whose marker carries the UNICODE prefix and
            // whose field uses the A@ font command. Moving that expression in the list means
            // changing this index too.
            zpl += (i == 23 ? QStringLiteral("^FO50,%1^A@N,30,30^FD<<UNICODE C%2>>^FS\n")
                            : QStringLiteral("^FO50,%1^A0N,30,30^FD<<C%2>>^FS\n"))
                       .arg(30 + i * 38)
                       .arg(i + 1);
        }
        zpl += QStringLiteral("^XZ");
        // The texts are left-joined, so a product without a row in PRODUTO_PCP still yields its
        // label row, and NVL falls back to the product's own description. The company is an inner
        // join: an unknown CODIGO_EMPRESA would give no row at all.
        const QString sql = QStringLiteral("SELECT ") + colunas +
                            QStringLiteral("\n  FROM TORVA_VEN.PRODUTO P\n"
                                           "  LEFT JOIN TORVA_VEN.PRODUTO_PCP PP ON PP.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO "
                                           "AND PP.ID_IDIOMA = :ID_IDIOMA\n"
                                           "  LEFT JOIN TORVA_VEN.PRODUTO_PCP PX ON PX.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO "
                                           "AND PX.ID_IDIOMA = 30\n"
                                           "  JOIN TORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
                                           " WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO");
        // Both texts are bound as parameters because the SELECT is full of quotes, which would
        // have to be doubled inside a literal.
        std::vector<db::Param> p{{QStringLiteral("1"), {}, sql}, {QStringLiteral("2"), {}, zpl}};
        conn->execute(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO, NOVO_LAYOUT, SQL, "
                                     "LAYOUT_ETIQUETA) VALUES (90, 'Trinta marcadores', 1, 1, :1, :2)"),
                      p, nullptr);
    }

    // The same box for every run; only the layout and the folder of the port file vary. The values
    // feed the parameters of the SELECT above, for example a net weight of 21.35 comes out of the
    // LPAD column as 002135.
    labels::TEtiqueta requisicao(double layout, const QTemporaryDir& pasta) const {
        labels::TEtiqueta e;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("00000121001");
        e.idLayoutImpressao = layout;
        e.portaImpressora = pasta.filePath(QStringLiteral("zebra.prn"));
        e.codigoProduto = QStringLiteral("10101");
        e.sequencialProduto = 1;
        e.idIdioma = 14;
        e.idLinhaProducao = 1;
        e.codigoEmpresa = 1;
        e.qtdPC = 8;
        // The weights agree with each other: 21.35 net plus 0.85 and 0.15 of tare make 22.35
        // gross.
        e.pesoLiquido = 21.35L;
        e.pesoBruto = 22.35L;
        e.taraCaixa = 0.85L;
        e.taraEmbalagem = 0.15L;
        e.codigoFabricaCodBar = QStringLiteral("1");
        e.cracha = QStringLiteral("A123");
        e.numeroLote = 1215;
        e.dataProducao = platform::DateTime::fromDate(2026, 12, 15);
        e.dataImpressa = platform::DateTime::fromDate(2026, 12, 15, 7, 30);
        e.dataValidade = platform::DateTime::fromDate(2027, 3, 15);
        return e;
    }

    // Must stay ahead of database: the constructor initialises in this order, and destruction in
    // reverse removes database before the connection it points to.
    std::unique_ptr<db::SqliteConnection> conn;
    db::TDatabase database;
};

// Milliseconds of CPU used so far by the calling thread, so only the difference of two readings on
// one thread means anything. Work done by other threads and time spent waiting are not in it.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// The port file and the print files on a memory file system (as a device would take
/// them), or on the disk of the temporary folder, where each rewrite of a file waits
/// for the disk.
void umaEtiqueta(benchmark::State& state, double layout, bool memoria) {
    // One plant for all runs of both benchmarks, made on the first call and before any timing, so
    // layout 90 is inserted once.
    static Planta planta;
    // Where /dev/shm does not exist, argument 0 takes the same branch as argument 1, and the two
    // no longer compare memory with disk.
    QTemporaryDir pasta(memoria && QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/bench_labels-XXXXXX")
                                                                            : QString());
    qputenv("TMPDIR", QFile::encodeName(pasta.path()));
    const labels::TEtiqueta e = planta.requisicao(layout, pasta);
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        // The clock starts before the job is constructed, so its setup counts as part of the
        // label. The job's destructor runs at the end of the body, after both readings, and is not
        // counted.
        const auto inicio = std::chrono::steady_clock::now();
        const double cpuInicio = cpuMs();
        labels::TGeraEtiquetaTesteira job(e, false);
        const bool ok = job.ImprimeLayout(false);
        const double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
        if (!ok) state.SkipWithError("label not printed");
        ms.push_back(d);
        cpu.push_back(cpuMs() - cpuInicio);
        // The library expects seconds, so 4.2 ms is passed as 0.0042. With UseManualTime this is
        // the time it reports, and each iteration has to set it.
        state.SetIterationTime(d / 1000.0);
    }
    // Without samples percentil would return 0, which would read like a measured time.
    if (ms.empty()) return;
    // The index is cut down to a whole number: with 2000 samples the median is element 999 of the
    // sorted times and the 99th percentile element 1979. percentil sorts its own copy, so ms keeps
    // its order.
    state.counters["median_ms"] = percentil(ms, 0.5);
    state.counters["p99_ms"] = percentil(ms, 0.99);
    // CPU time of the label's thread: what the label costs on a machine shared with others.
    state.counters["cpu_median_ms"] = percentil(cpu, 0.5);
    // Taken from the sorted CPU times on their own, so it need not belong to the same label as
    // p99_ms.
    state.counters["cpu_p99_ms"] = percentil(cpu, 0.99);
    // Read while pasta is still in scope, since its destructor removes the folder together with
    // the port file.
    state.counters["bytes"] = static_cast<double>(QFile(e.portaImpressora).size());
}

// 90 is the layout stored by Planta's constructor.
void BM_EtiquetaZPL30Marcadores(benchmark::State& state) { umaEtiqueta(state, 90, state.range(0) == 0); }
// Layout 2 is not created here, so it has to come with the demo data.
void BM_EtiquetaLayoutCampos(benchmark::State& state) { umaEtiqueta(state, 2, state.range(0) == 0); }

// Argument 0: files in memory; 1: files on the temporary folder's disk.
BENCHMARK(BM_EtiquetaZPL30Marcadores)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);
// The fixed count settles how many samples stand behind the percentile: of 1000 sorted times
// element 989 is reported, with ten above it.
BENCHMARK(BM_EtiquetaLayoutCampos)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
