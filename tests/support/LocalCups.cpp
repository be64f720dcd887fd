#include "support/LocalCups.h"

#include "support/LabelRows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace testing_support {
namespace {

// A queue with a pass-through filter: a file device receives nothing through a
// queue that has no filter at all.
const char* const kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAWPASS.PPD"
*Manufacturer: "Station"
*Product: "(Raw)"
*ModelName: "Raw passthrough"
*ShortNickName: "Raw passthrough"
*NickName: "Raw passthrough"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*cupsFilter: "text/plain 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: ""
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
)PPD";

bool escreve(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(conteudo) == conteudo.size();
}

}  // namespace

// Under /tmp itself: the scheduler's filters run as an unprivileged user, who cannot
// enter a test's private temporary folder.
LocalCups::LocalCups() : pasta_(QStringLiteral("/tmp/station-cups-XXXXXX")) {}

LocalCups* LocalCups::instance(QString* motivo) {
    static std::unique_ptr<LocalCups> cups;
    static bool tentado = false;
    static QString falha;
    if (!tentado) {
        tentado = true;
        auto novo = std::unique_ptr<LocalCups>(new LocalCups);
        if (novo->inicia(falha)) cups = std::move(novo);
    }
    if (!cups && motivo) *motivo = falha;
    return cups.get();
}

bool LocalCups::inicia(QString& motivo) {
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin")}).isEmpty()) {
        motivo = QStringLiteral("cupsd or lpadmin is not installed");
        return false;
    }
    if (!pasta_.isValid()) {
        motivo = QStringLiteral("no temporary folder");
        return false;
    }
    const QString raiz = pasta_.filePath(QStringLiteral("cups"));
    for (const char* sub : {"spool", "cache", "state", "log", "out"}) QDir().mkpath(raiz + u'/' + QLatin1StringView(sub));
    // The scheduler writes the queues' files as its own unprivileged user.
    ::chmod(QFile::encodeName(pasta_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(raiz + QStringLiteral("/out")).constData(), 0777);
    socket_ = raiz + QStringLiteral("/cups.sock");
    const QByteArray conf = "Listen " + socket_.toUtf8() +
                            "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
    const QByteArray r = raiz.toUtf8();
    const QByteArray files = "FileDevice Yes\nServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                             "/cache\nStateDir " + r + "/state\nTempDir " + r + "/spool\nErrorLog " + r +
                             "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                             "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    if (!escreve(raiz + QStringLiteral("/cupsd.conf"), conf) ||
        !escreve(raiz + QStringLiteral("/cups-files.conf"), files) ||
        !escreve(pasta_.filePath(QStringLiteral("raw.ppd")), kPpd)) {
        motivo = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }

    const QByteArray exe = QFile::encodeName(cupsd);
    const QByteArray c = QFile::encodeName(raiz + QStringLiteral("/cupsd.conf"));
    const QByteArray s = QFile::encodeName(raiz + QStringLiteral("/cups-files.conf"));
    char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("-f"), const_cast<char*>("-c"),
                    const_cast<char*>(c.constData()),    const_cast<char*>("-s"), const_cast<char*>(s.constData()),
                    nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ) != 0) {
        motivo = QStringLiteral("cupsd could not be started");
        return false;
    }
    pid_ = pid;

    servidor_.emplace("CUPS_SERVER", socket_.toUtf8());
    cupsSetServer(nullptr);  // this thread may have asked another scheduler before
    QString erro;
    const bool pronto = esperaAte([&] {
        int status = 0;
        if (waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == pid_) return true;
        return QFile::exists(socket_) && lpadmin({QStringLiteral("-p"), QStringLiteral("station_probe"),
                                                  QStringLiteral("-v"), QStringLiteral("file:///dev/null")},
                                                 &erro);
    }, 15000);
    int status = 0;
    if (!pronto || waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == pid_) {
        motivo = QStringLiteral("cupsd did not come up: ") + erro +
                 QString::fromLocal8Bit(leArquivo(raiz + QStringLiteral("/log/error_log")).right(400));
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        waitpid(static_cast<pid_t>(pid_), &status, 0);
        pid_ = -1;
        return false;
    }
    lpadmin({QStringLiteral("-x"), QStringLiteral("station_probe")});
    return true;
}

LocalCups::~LocalCups() {
    if (pid_ <= 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    waitpid(static_cast<pid_t>(pid_), &status, 0);
}

bool LocalCups::lpadmin(const QStringList& argumentos, QString* erro) {
    QProcess p;
    p.start(QStringLiteral("lpadmin"), QStringList{QStringLiteral("-h"), socket_} + argumentos);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        if (erro) *erro = QStringLiteral("lpadmin timed out");
        return false;
    }
    if (erro) *erro = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool LocalCups::adicionaFila(const QString& nome, bool padrao) {
    if (!lpadmin({QStringLiteral("-p"), nome, QStringLiteral("-v"), QStringLiteral("file://") + saida(nome),
                  QStringLiteral("-P"), pasta_.filePath(QStringLiteral("raw.ppd")), QStringLiteral("-E")}))
        return false;
    return !padrao || lpadmin({QStringLiteral("-d"), nome});
}

QString LocalCups::saida(const QString& fila) const { return pasta_.filePath(QStringLiteral("cups/out/")) + fila + QStringLiteral(".prn"); }

std::string LocalCups::registro() const {
    return leArquivo(pasta_.filePath(QStringLiteral("cups/log/error_log"))).right(3000).toStdString();
}

void LocalCups::limpa(const QString& fila) { QFile::remove(saida(fila)); }

QByteArray LocalCups::esperaSaida(const QString& fila, const QByteArray& esperado, int ms) {
    QByteArray visto;
    esperaAte([&] {
        visto = leArquivo(saida(fila));
        return visto == esperado;
    }, ms);
    return visto;
}

}  // namespace testing_support
