#pragma once
// The station without its window: the same screen object, reader thread, cycle and
// devices, with the status line and the monitor log on standard output.

namespace station {

/// Runs line `idLinha` until SIGINT/SIGTERM (handled as the stop button) or until
/// `maxCaixas` boxes were handled (0: no limit); prints a summary of the run. Returns
/// the process exit code.
int ExecutaSemJanela(int idLinha, int maxCaixas);

}  // namespace station
