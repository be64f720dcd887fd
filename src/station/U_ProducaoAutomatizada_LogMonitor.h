#pragma once
// The monitor log of one reader thread, kept in its file rather than in memory: a
// station that runs for hours would otherwise carry every line of every box.
#include <QString>
#include <memory>
#include <mutex>

class QFile;

namespace station {

/// Each line goes to the file as it comes, under a working name in the folder; at the
/// stop the file takes its name, "logEsteira" + the stop time ("ddmmyyyy_hhmmss") + ".doc".
/// A run without lines leaves no file.
class TLogMonitor {
public:
    explicit TLogMonitor(QString pasta);
    ~TLogMonitor();
    TLogMonitor(const TLogMonitor&) = delete;
    TLogMonitor& operator=(const TLogMonitor&) = delete;

    /// One line (any thread). Lines after the stop are not written.
    void Escreve(const QString& linha);
    /// Closes the file and gives it its name; the name, or empty when there is no file.
    QString Encerra();

private:
    std::mutex FMutex;
    QString FPasta;
    std::unique_ptr<QFile> FArquivo;
    bool FEncerrado = false;
    bool FFalhou = false;
};

}  // namespace station
