// The monitor log of a line that runs for weeks: bounded in its folder by size and age,
// and a disk that refuses it never stops the line.
#include "station/U_ProducaoAutomatizada_LogMonitor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using station::LimitesLogMonitor;
using station::TLogMonitor;

namespace {

QString linhaNumero(int n) { return QStringLiteral("%1 ").arg(n, 6, 10, QLatin1Char('0')) + QString(93, u'x'); }

qint64 tamanhoDosLogs(const QDir& pasta) {
    qint64 total = 0;
    for (const QFileInfo& f : pasta.entryInfoList({QStringLiteral("logEsteira*")}, QDir::Files)) total += f.size();
    return total;
}

void escreveArquivo(const QString& caminho, const QByteArray& texto, const QDateTime& quando = {}) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(texto);
    f.flush();  // a write at the close would move the time again
    if (quando.isValid()) f.setFileTime(quando, QFileDevice::FileModificationTime);
}

// Lines past a tenth of the bound go to a new file; the oldest finished logs go once the
// folder's logs pass the bound, the newest lines always stay, and what is not this
// station's finished log (another station's working file, other files) is left alone.
TEST(LogMonitor, ArquivosGiramEAPastaFicaNoLimite) {
    QTemporaryDir dir;
    const QDir pasta(dir.path());
    escreveArquivo(pasta.filePath(QStringLiteral("logEsteira01012026_000000.parcial")), QByteArray(20000, 'o'));
    escreveArquivo(pasta.filePath(QStringLiteral("outro.doc")), QByteArray(50000, 'o'));
    const qint64 alheios = 20000;
    const qint64 limite = 100 * 1024;
    TLogMonitor log(dir.path() + u'/', platform::systemClock(), {limite, 0});
    const int linhas = 3000;  // about 300 KB
    for (int n = 1; n <= linhas; ++n) {
        log.Escreve(linhaNumero(n));
        ASSERT_LE(tamanhoDosLogs(pasta) - alheios, limite + 200) << "linha " << n;
    }
    EXPECT_GE(pasta.entryList({QStringLiteral("logEsteira*.doc")}).size(), 5);
    const QString ultimo = log.Encerra();
    ASSERT_FALSE(ultimo.isEmpty());
    QFile f(ultimo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith(linhaNumero(linhas).toUtf8() + '\n'));
    EXPECT_LE(tamanhoDosLogs(pasta) - alheios, limite);
    EXPECT_TRUE(pasta.exists(QStringLiteral("logEsteira01012026_000000.parcial")));
    EXPECT_TRUE(pasta.exists(QStringLiteral("outro.doc")));
}

// A finished log older than the days the plant keeps goes when the station writes again.
TEST(LogMonitor, LogsMaisVelhosQueOPrazoSaem) {
    QTemporaryDir dir;
    const QDir pasta(dir.path());
    const QDateTime agora = QDateTime::currentDateTime();
    escreveArquivo(pasta.filePath(QStringLiteral("logEsteira01102026_000000.doc")), "velho\n", agora.addDays(-31));
    escreveArquivo(pasta.filePath(QStringLiteral("logEsteira01112026_000000.doc")), "recente\n", agora.addDays(-29));
    TLogMonitor log(dir.path() + u'/', platform::systemClock(), {0, 30});
    log.Escreve(QStringLiteral("caixa"));
    EXPECT_FALSE(pasta.exists(QStringLiteral("logEsteira01102026_000000.doc")));
    EXPECT_TRUE(pasta.exists(QStringLiteral("logEsteira01112026_000000.doc")));
    EXPECT_FALSE(log.Encerra().isEmpty());
}

QStringList gAvisos;
void guardaAviso(QtMsgType, const QMessageLogContext&, const QString& texto) { gAvisos << texto; }

/// The process may write files up to `bytes` while the object lives: past that, writes fail
/// as on a full disk (EFBIG instead of ENOSPC, the signal ignored).
class DiscoCheio {
public:
    explicit DiscoCheio(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &antes_);
        sinal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = antes_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~DiscoCheio() {
        setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, sinal_);
    }
    DiscoCheio(const DiscoCheio&) = delete;
    DiscoCheio& operator=(const DiscoCheio&) = delete;

private:
    rlimit antes_{};
    void (*sinal_)(int) = nullptr;
};

// Lines the disk refuses are lost, told once per spell, and the log goes on when there is room.
TEST(LogMonitor, DiscoCheioAvisaUmaVezEALinhaContinua) {
    QTemporaryDir dir;
    gAvisos.clear();
    const QtMessageHandler anterior = qInstallMessageHandler(guardaAviso);
    TLogMonitor log(dir.path() + u'/', platform::systemClock());
    log.Escreve(linhaNumero(0));
    for (int vez = 1; vez <= 2; ++vez) {
        {
            const DiscoCheio cheio(8 * 1024 * vez);
            for (int n = 1; n <= 200; ++n) log.Escreve(linhaNumero(n));
        }
        log.Escreve(QStringLiteral("espaço de volta %1").arg(vez));
        EXPECT_EQ(gAvisos.size(), vez) << gAvisos.join(u'\n').toStdString();
    }
    qInstallMessageHandler(anterior);
    ASSERT_FALSE(gAvisos.isEmpty());
    EXPECT_TRUE(gAvisos.first().contains(QStringLiteral("a linha continua"))) << gAvisos.first().toStdString();
    QFile f(log.Encerra());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    EXPECT_TRUE(texto.endsWith("espaço de volta 2\n"));
    EXPECT_TRUE(texto.contains("espaço de volta 1\n"));
    EXPECT_LE(texto.size(), 16 * 1024 + 100);
}

}  // namespace
