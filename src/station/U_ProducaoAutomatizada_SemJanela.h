#pragma once
// The station without its window: the same screen object, reader thread, cycle and
// devices, with the status line and the monitor log on standard output.

#include "contract/Contrato.h"
#include "station/U_ProducaoAutomatizada_Estatisticas.h"

#include <QSet>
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

/// The run's box figures (any thread), published as contract::kPropriedadeMetricas.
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
    /// A recorded box's label (by its log row) owed, or no longer: printed, or the box gone.
    void EtiquetaDevida(qint64 registro, bool devida);
    qint64 Versao() const;
    QVariantMap Instantaneo() const;

private:
    mutable std::mutex FMutex;
    QMap<QString, qint64> FCaixas;
    QMap<QString, qint64> FPesagensInstaveis;
    std::vector<std::shared_ptr<labels::TTerminoEtiqueta>> FEtiquetas;
    QSet<qint64> FDevidas;
    std::array<qint64, contract::kLimitesDuracao.size() + 1> FBaldes{};
    double FSoma = 0;
    qint64 FFaltasGs1 = 0;
    qint64 FImpressas = 0, FFalhas = 0, FErrosBanco = 0, FUltima = 0, FVersao = 0;
};

/// Runs line `idLinha` until SIGINT/SIGTERM (handled as the stop button) or until
/// `maxCaixas` boxes were handled (0: no limit); prints a summary of the run. Returns
/// the process exit code.
int ExecutaSemJanela(int idLinha, int maxCaixas);

}  // namespace station
