#pragma once
// The station without its window: the same screen object, reader thread, cycle and
// devices, with the status line and the monitor log on standard output.

#include "station/U_ProducaoAutomatizada_Estatisticas.h"

#include <QStringList>
#include <QVariantMap>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace labels {
struct TTerminoEtiqueta;
}

namespace station {

/// The summary printed at the end of a headless run: the log rows written after row
/// `desde`, the boxes recorded without a printed label among them, the label port; and,
/// when given, the line's last hour as the station counted it.
QStringList ResumoSemJanela(double desde, const QString& porta, int tratadas,
                            const TEstatisticasLinha::Quadro* ultimaHora = nullptr);

/// Exit codes of a headless run: 0 after a stop by signal or the box count.
constexpr int kSaidaParouComErro = 1;       // the station stopped by itself (set-up fault)
constexpr int kSaidaLinhaDesconhecida = 2;  // the line is not one of the user's

/// The run's state, as properties of the application object (main thread): the line is
/// up and waiting for boxes; the reader thread exists; when the box in hand began
/// (steady-clock ms, 0 while waiting); the run is stopping.
constexpr char kPropriedadePronta[] = "station.headlessReady";
constexpr char kPropriedadeLeitor[] = "station.headlessReaderAlive";
constexpr char kPropriedadeCaixaDesde[] = "station.headlessBoxSince";
constexpr char kPropriedadeParando[] = "station.headlessStopping";
/// The line's connection: the conveyor connected to the station's server, the packing
/// machine's server reached, the PLC's OPC session up with the handshake in sync; for a
/// reader-and-scale line, the reader thread runs.
constexpr char kPropriedadeConectada[] = "station.headlessLineConnected";
/// The OPC link's figures (process-wide): reconnections after an outage, and the last
/// read's round trip in microseconds.
constexpr char kPropriedadeReconexoesOPC[] = "station.headlessOpcReconnects";
constexpr char kPropriedadeSegurancaOPC[] = "station.headlessOpcSecurity";
constexpr char kPropriedadeIdaVoltaOPC[] = "station.headlessOpcRoundTripUs";

/// The run's box figures (any thread), published with the state as property
/// kPropriedadeMetricas: a map of "caixas" (outcome -> count: "aceita" or the error code),
/// "duracaoBaldes" (cumulative counts per kLimitesDuracao bound, seconds, plus the total),
/// "duracaoSoma" (s), "etiquetasImpressas", "etiquetasFalhas", "errosBanco", "ultimaCaixa"
/// (epoch s, 0: none yet), "pesagensInstaveis" (line id -> weighing windows that closed on
/// readings none of which weighed the box as a stable weight), "versao" (bumped by every change).
constexpr char kPropriedadeMetricas[] = "station.headlessMetrics";
inline constexpr std::array<double, 8> kLimitesDuracao{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

class TMetricasSemJanela {
public:
    /// One box answered: its outcome, how long from its line string to its answer.
    void Caixa(const QString& resultado, double segundos, bool erroBanco, qint64 epoca);
    /// A weighing window of the line closed without a stable weight (readings came).
    void PesagemInstavel(int linha);
    /// GS1-128 faults found in a box's label as it was sent.
    void FaltasGs1(int faltas);
    /// A label job started (box or error label): counted printed or failed once it ends.
    void Etiqueta(std::shared_ptr<labels::TTerminoEtiqueta> termino);
    /// Counts the label jobs that have ended since.
    void ColheEtiquetas();
    qint64 Versao() const;
    QVariantMap Instantaneo() const;

private:
    mutable std::mutex FMutex;
    QMap<QString, qint64> FCaixas;
    QMap<QString, qint64> FPesagensInstaveis;
    std::vector<std::shared_ptr<labels::TTerminoEtiqueta>> FEtiquetas;
    std::array<qint64, kLimitesDuracao.size() + 1> FBaldes{};
    double FSoma = 0;
    qint64 FFaltasGs1 = 0;
    qint64 FImpressas = 0, FFalhas = 0, FErrosBanco = 0, FUltima = 0, FVersao = 0;
};

/// Runs line `idLinha` until SIGINT/SIGTERM (handled as the stop button) or until
/// `maxCaixas` boxes were handled (0: no limit); prints a summary of the run. Returns
/// the process exit code.
int ExecutaSemJanela(int idLinha, int maxCaixas);

}  // namespace station
