#include "station/U_ProducaoAutomatizada_LogMonitor.h"

#include "platform/clock/Clock.h"

#include <QFile>
#include <QTemporaryFile>

namespace station {

TLogMonitor::TLogMonitor(QString pasta) : FPasta(std::move(pasta)) {}

TLogMonitor::~TLogMonitor() {
    // Not stopped (the thread never ran its loop): the working file is no log of a run.
    if (FArquivo) FArquivo->setAutoRemove(true);
}

void TLogMonitor::Escreve(const QString& linha) {
    std::lock_guard l(FMutex);
    if (FEncerrado || FFalhou) return;
    if (!FArquivo) {
        // The working name ends in neither ".doc" nor a stop time: no one takes it for a
        // finished log while the station runs.
        auto f = std::make_unique<QTemporaryFile>(FPasta + QStringLiteral("logEsteiraXXXXXX.parcial"));
        f->setAutoRemove(false);
        if (!f->open()) {
            FFalhou = true;
            return;
        }
        f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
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
    const bool ok = FArquivo->rename(nome);
    FArquivo.reset();
    return ok ? nome : QString();
}

}  // namespace station
