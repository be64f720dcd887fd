#include "station/U_ProducaoAutomatizada_LogMonitor.h"

#include "platform/clock/Clock.h"

#include <QFile>

namespace station {

TLogMonitor::TLogMonitor(QString pasta) : FPasta(std::move(pasta)) {}

TLogMonitor::~TLogMonitor() {
    // Not stopped (the thread never ran its loop): the working file is no log of a run.
    if (FArquivo) FArquivo->remove();
}

void TLogMonitor::Escreve(const QString& linha) {
    std::lock_guard l(FMutex);
    if (FEncerrado || FFalhou) return;
    if (!FArquivo) {
        // Named by its start and ending in ".parcial": no one takes it for a finished log
        // while the station runs, and another station's log in the folder is left alone.
        const QString inicio = FPasta + QStringLiteral("logEsteira") +
                               platform::LocalClock::now().format(QStringLiteral("ddMMyyyy_HHmmss"));
        auto f = std::make_unique<QFile>();
        for (int n = 0; n < 100 && !f->isOpen(); ++n) {
            f->setFileName(inicio + (n ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".parcial"));
            f->open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        if (!f->isOpen()) {
            FFalhou = true;
            return;
        }
        FArquivo = std::move(f);
    }
    FArquivo->write(linha.toUtf8() + '\n');
    // On disk at once: a station that dies still leaves the lines that led there.
    FArquivo->flush();
}

QString TLogMonitor::Encerra() {
    std::lock_guard l(FMutex);
    FEncerrado = true;
    if (!FArquivo) return {};
    FArquivo->close();
    const QString nome = FPasta + QStringLiteral("logEsteira") +
                         platform::LocalClock::now().format(QStringLiteral("ddMMyyyy_HHmmss")) + QStringLiteral(".doc");
    // A log of the same second is replaced, as writing it whole at the stop did.
    QFile::remove(nome);
    const bool ok = QFile::rename(FArquivo->fileName(), nome);
    FArquivo.reset();
    return ok ? nome : QString();
}

}  // namespace station
