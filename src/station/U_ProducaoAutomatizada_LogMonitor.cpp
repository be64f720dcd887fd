#include "station/U_ProducaoAutomatizada_LogMonitor.h"

#include "contract/Contrato.h"
#include "platform/clock/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <algorithm>

namespace station {

namespace {

const QString kPrefixo = QStringLiteral("logEsteira");

/// The first of `base`, `base_1`, ... + `sufixo` that does not exist yet.
QString NomeLivre(const QString& base, const QString& sufixo) {
    for (int n = 0; n < 1000; ++n) {
        const QString nome = base + (n ? QStringLiteral("_%1").arg(n) : QString()) + sufixo;
        if (!QFile::exists(nome)) return nome;
    }
    return base + sufixo;
}

}  // namespace

LimitesLogMonitor LimitesLogMonitor::DoAmbiente() {
    LimitesLogMonitor l;
    l.maxBytes = std::max(0, qEnvironmentVariableIntValue(contract::kAmbienteLogMaxMb)) * qint64(1024 * 1024);
    l.maxDias = std::max(0, qEnvironmentVariableIntValue(contract::kAmbienteLogDias));
    return l;
}

TLogMonitor::TLogMonitor(QString pasta, const platform::Clock& relogio, LimitesLogMonitor limites)
    : FPasta(std::move(pasta)), FRelogio(relogio), FLimites(limites) {}

QString TLogMonitor::Agora() const { return FRelogio.now().format(QStringLiteral("ddMMyyyy_HHmmss")); }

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
        const QString inicio = FPasta + kPrefixo + Agora();
        auto f = std::make_unique<QFile>();
        for (int n = 0; n < 100 && !f->isOpen(); ++n) {
            f->setFileName(inicio + (n ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".parcial"));
            // Unbuffered: a line the disk refuses is dropped, not held in memory.
            f->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
        }
        if (!f->isOpen()) {
            FFalhou = true;
            Falha(f->errorString());
            return;
        }
        FArquivo = std::move(f);
        Poda();
    }
    // On disk at once: a station that dies still leaves the lines that led there.
    const QByteArray texto = linha.toUtf8() + '\n';
    if (FArquivo->write(texto) != texto.size()) {
        Falha(FArquivo->errorString());
        FArquivo->unsetError();
        return;
    }
    FAvisado = false;
    if (FLimites.maxBytes > 0 && FArquivo->size() >= TamanhoDoArquivo()) {
        FechaArquivo();
        Poda();
    }
}

QString TLogMonitor::Encerra() {
    std::lock_guard l(FMutex);
    FEncerrado = true;
    const QString nome = FechaArquivo();
    Poda();
    return nome;
}

qint64 TLogMonitor::TamanhoDoArquivo() const { return std::max<qint64>(FLimites.maxBytes / 10, 4096); }

QString TLogMonitor::FechaArquivo() {
    if (!FArquivo) return {};
    FArquivo->close();
    const QString nome = NomeLivre(FPasta + kPrefixo + Agora(), QStringLiteral(".doc"));
    const bool ok = QFile::rename(FArquivo->fileName(), nome);
    FArquivo.reset();
    return ok ? nome : QString();
}

void TLogMonitor::Poda() const {
    if (FLimites.maxBytes <= 0 && FLimites.maxDias <= 0) return;
    // Newest first; room is kept for the file being written, whole.
    QFileInfoList logs = QDir(FPasta).entryInfoList({kPrefixo + QStringLiteral("*.doc")}, QDir::Files, QDir::Time);
    qint64 total = FLimites.maxBytes > 0 ? TamanhoDoArquivo() : 0;
    const QDateTime limite = QDateTime::currentDateTime().addDays(-FLimites.maxDias);
    bool cheio = false;  // past the bound, every older log goes too
    for (const QFileInfo& log : logs) {
        total += log.size();
        cheio = cheio || (FLimites.maxBytes > 0 && total > FLimites.maxBytes);
        if (cheio || (FLimites.maxDias > 0 && log.lastModified() < limite)) QFile::remove(log.filePath());
    }
}

void TLogMonitor::Falha(const QString& motivo) {
    if (FAvisado) return;
    FAvisado = true;
    qWarning("Log do monitor não gravado em %s (%s): a linha continua; o log volta quando houver espaço",
             qUtf8Printable(FPasta), qUtf8Printable(motivo));
}

}  // namespace station
