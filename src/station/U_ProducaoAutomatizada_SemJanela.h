#pragma once
// The station without its window: the same screen object, reader thread, cycle and
// devices, with the status line and the monitor log on standard output.

#include <QStringList>

namespace station {

/// The summary printed at the end of a headless run: the log rows written after row
/// `desde`, the boxes recorded without a printed label among them, the label port.
QStringList ResumoSemJanela(double desde, const QString& porta, int tratadas);

/// Exit codes of a headless run: 0 after a stop by signal or the box count.
constexpr int kSaidaParouComErro = 1;       // the station stopped by itself (set-up fault)
constexpr int kSaidaLinhaDesconhecida = 2;  // the line is not one of the user's

/// Runs line `idLinha` until SIGINT/SIGTERM (handled as the stop button) or until
/// `maxCaixas` boxes were handled (0: no limit); prints a summary of the run. Returns
/// the process exit code.
int ExecutaSemJanela(int idLinha, int maxCaixas);

}  // namespace station
