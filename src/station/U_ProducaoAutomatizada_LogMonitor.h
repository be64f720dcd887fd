#pragma once
// The monitor log of one reader thread, kept in its file rather than in memory: a
// station that runs for hours would otherwise carry every line of every box.
#include "platform/clock/Clock.h"

#include <QString>
#include <memory>
#include <mutex>

class QFile;

namespace station {

/// How much of the folder's finished monitor logs a station keeps (0: no bound). A line
/// that runs for weeks writes a line on every poll: unbounded, its logs fill the disk.
struct LimitesLogMonitor {
    qint64 maxBytes = 0;  // all the folder's logs together; one file is at most a tenth of it
    int maxDias = 0;      // a finished log older than this goes

    /// The host's settings for the line (STATION_LOG_MAX_MB, STATION_LOG_DIAS).
    static LimitesLogMonitor DoAmbiente();
};

/// Each line goes to the file as it comes, under a working name in the folder; at the
/// stop (or once it holds its share of the bound) the file takes its name, "logEsteira" +
/// that time ("ddmmyyyy_hhmmss") + ".doc", and the oldest finished logs beyond the bounds
/// go. A run without lines leaves no file. A write the disk refuses costs the line only
/// that log line: it is told once, until writing works again.
class TLogMonitor {
public:
    /// `relogio` names the files; it must outlive the log.
    TLogMonitor(QString pasta, const platform::Clock& relogio, LimitesLogMonitor limites = {});
    ~TLogMonitor();
    TLogMonitor(const TLogMonitor&) = delete;
    TLogMonitor& operator=(const TLogMonitor&) = delete;

    /// One line (any thread). Lines after the stop are not written.
    void Escreve(const QString& linha);
    /// Closes the file and gives it its name; the name, or empty when there is no file.
    QString Encerra();

private:
    /// Where a working file is finished (with a bound on the folder).
    qint64 TamanhoDoArquivo() const;
    QString Agora() const;
    QString FechaArquivo();
    void Poda() const;
    void Falha(const QString& motivo);

    std::mutex FMutex;
    QString FPasta;
    const platform::Clock& FRelogio;
    LimitesLogMonitor FLimites;
    std::unique_ptr<QFile> FArquivo;
    bool FEncerrado = false;
    bool FFalhou = false;   // the file could not be made: no log for this run
    bool FAvisado = false;  // a refused write was told, and nothing was written since
};

}  // namespace station
