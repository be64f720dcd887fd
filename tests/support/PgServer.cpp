/*
 * Runs a private PostgreSQL server in a temporary folder and hands out databases on it. A primary
 * copies a cached cluster or runs initdb, starts, and then gets the plant's login role; a standby
 * is cloned from a running primary with pg_basebackup instead. Server programs go through
 * runTool(), SQL through exec(), which opens a libpq connection for each statement. Constructors
 * do not throw on a failed step: they leave the reason in error_, and running() means that error_
 * is empty, so check it before using the server.
 */
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr int kPort = 5432;  // no TCP: the number only names the socket in the private folder

QString findBinDir() {
    // The newest version comes first, and the first folder holding pg_ctl wins. An empty answer
    // becomes the error text in prepareFolder().
    for (const QString& v : {QStringLiteral("17"), QStringLiteral("16"), QStringLiteral("15")}) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFileInfo::exists(dir + QStringLiteral("/pg_ctl"))) return dir;
    }
    return {};
}

/// A fresh cluster as initdb leaves it, kept in the build tree: every test process starts
/// its own server, and copying the cluster takes a tenth of the time initdb does.
QString cacheDir(const QString& binDir) {
    // One cache per major version, because a data directory works only with the major version that
    // made it. /usr/lib/postgresql/16/bin leads to 16/data under the cache folder.
    return QStringLiteral(STATION_PG_CACHE_DIR "/") + QFileInfo(QFileInfo(binDir).path()).fileName() + QStringLiteral("/data");
}

bool copyCluster(const QString& from, const QString& to) {
    // A missing cache is normal on a first run; false sends the constructor to initdb. The target
    // must not exist yet, or cp would put the copy inside it instead of at that path.
    if (!QFileInfo::exists(from + QStringLiteral("/PG_VERSION"))) return false;
    // -a keeps the postgres user's ownership and the 0700 mode the server insists on.
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

/// Another test process may keep it at the same moment: the copy is renamed into place whole.
void keepCluster(const QString& data, const QString& cache) {
    // The pid keeps two processes from writing the same partial copy, for example data.4711. It
    // lies beside the final name so that the rename stays within one file system. If another
    // process was first, rename() fails on its non-empty folder and this copy is removed.
    const QString partial = cache + QStringLiteral(".%1").arg(getpid());
    QDir().mkpath(QFileInfo(cache).path());
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), data, partial}) != 0 ||
        std::rename(partial.toLocal8Bit().constData(), cache.toLocal8Bit().constData()) != 0)
        QDir(partial).removeRecursively();
}

}  // namespace

PgServer& PgServer::shared() {
    static PgServer server(testSettings());
    return server;
}

QStringList PgServer::testSettings() { return {QStringLiteral("fsync=off"), QStringLiteral("max_connections=60")}; }

bool PgServer::prepareFolder() {
    binDir_ = findBinDir();
    if (binDir_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL server programs not found (scripts/install-deps.sh installs them)");
        return false;
    }
    // As root, runTool() runs the programs as postgres. QTemporaryDir makes its folder for the
    // owner alone, so without the change of owner they could not create data/ in it.
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir_.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = QStringLiteral("cannot hand the server folder to the postgres user");
            return false;
        }
    }
    return true;
}

PgServer::PgServer(const QStringList& settings)
    : settings_(settings), dir_(QDir::tempPath() + QStringLiteral("/station-pg-XXXXXX")) {
    if (!prepareFolder()) return;
    QString out;
    if (!copyCluster(cacheDir(binDir_), data())) {
        if (!runTool(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                                QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                                                QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                     &out)) {
            error_ = QStringLiteral("initdb failed: ") + out;
            return;
        }
        // Kept before start(), while no server has touched the cluster, so that copies carry no
        // postmaster.pid and no role. That is why CREATE ROLE runs below for cached clusters too.
        keepCluster(data(), cacheDir(binDir_));
    }
    if (!start()) return;
    if (!exec(QByteArray("CREATE ROLE ") + kPlantUser + " LOGIN SUPERUSER"))
        error_ = QStringLiteral("cannot create the plant's login role");
}

// The primary must be running. The base backup brings its roles along, so none is created here,
// and a standby would refuse the write anyway. Both servers can use kPort because each has its
// socket in its own folder.
PgServer::PgServer(Standby standby, const QStringList& settings)
    : settings_(settings), dir_(QDir::tempPath() + QStringLiteral("/station-pg-XXXXXX")) {
    if (!prepareFolder()) return;
    QString out;
    // -R writes the standby's signal file and its connection to the primary.
    if (!runTool(QStringLiteral("pg_basebackup"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-h"), standby.primary.socketDir(), QStringLiteral("-p"),
                  QString::number(kPort), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-R"),
                  QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("--checkpoint=fast"), QStringLiteral("--no-sync")},
                 &out)) {
        error_ = QStringLiteral("pg_basebackup failed: ") + out;
        return;
    }
    start();
}

bool PgServer::start() {
    // The empty listen_addresses turns TCP off and -k puts the socket in the private folder. Each
    // setting becomes one more option: fsync=off is passed as `-c fsync=off`.
    QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=''").arg(kPort).arg(dir_.path());
    for (const QString& s : settings_) options += QStringLiteral(" -c ") + s;
    QString out;
    if (!runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-l"),
                                            dir_.path() + QStringLiteral("/server.log"), QStringLiteral("-o"), options,
                                            QStringLiteral("-w"), QStringLiteral("start")},
                 &out)) {
        error_ = QStringLiteral("pg_ctl start failed: ") + out;
        return false;
    }
    // Clearing the text makes running() true again when a restart succeeds after a failed one.
    error_.clear();
    return true;
}

// Fast mode ends open sessions instead of waiting for them. error_ is left alone, so running()
// still tells of the last start, not of the process.
bool PgServer::stop() {
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"),
                                              QStringLiteral("-w"), QStringLiteral("stop")});
}

bool PgServer::kill() {
    QFile pid(data() + QStringLiteral("/postmaster.pid"));
    if (!pid.open(QIODevice::ReadOnly)) return false;
    // The first line of postmaster.pid is the server's process id. Unreadable text converts to 0,
    // which the next check must reject: kill() with 0 would signal the test's own process group.
    const pid_t postmaster = static_cast<pid_t>(pid.readLine().trimmed().toLong());
    if (postmaster <= 0 || ::kill(postmaster, SIGKILL) != 0) return false;
    // Its backends end as soon as they see the postmaster gone; the folder is free again
    // once the last of them has.
    for (int i = 0; i < 200 && ::kill(postmaster, 0) == 0; ++i) QThread::msleep(25);
    return true;
}

// With -w the call returns once the promotion is complete or has failed, so after true the server
// takes writes.
bool PgServer::promote() {
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("promote")});
}

// The name follows PostgreSQL's rule for its sockets: .s.PGSQL. and then the port, here
// .s.PGSQL.5432.
QString PgServer::socketPath() const { return dir_.path() + QStringLiteral("/.s.PGSQL.%1").arg(kPort); }

PgServer::~PgServer() {
    // Nothing to stop when no programs were found or a step failed.
    if (binDir_.isEmpty() || !running()) return;
    // Runs after main has returned, when Qt's process machinery is gone: a plain shell call.
    const QString command = QStringLiteral("%1'%2/pg_ctl' -D '%3/data' -m immediate -w stop >/dev/null 2>&1")
                                .arg(geteuid() == 0 ? QStringLiteral("runuser -u postgres -- ") : QString(), binDir_,
                                     dir_.path());
    // Immediate mode skips the closing checkpoint, which is fine for data about to be deleted. The
    // wait matters, as dir_ removes the folder right after this body.
    [[maybe_unused]] const int rc = std::system(command.toLocal8Bit().constData());
}

bool PgServer::runTool(const QString& tool, const QStringList& args, QString* output) const {
    // Merged channels put the tool's error messages into `output`, which the callers append to
    // error_.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = binDir_ + u'/' + tool;
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                       program} + args);
    else
        p.start(program, args);
    // All three have to hold: finished within two minutes, not crashed, exit code 0. The output is
    // read either way, so a failure keeps its explanation.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

QString PgServer::uri(const QString& database, const QString& user) const {
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4").arg(database, dir_.path()).arg(kPort).arg(user);
}

bool PgServer::exec(const QByteArray& sql) const {
    const QByteArray info = uri().toUtf8();
    std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(info.constData()), &PQfinish);
    // A failed connection needs no check of its own, since PQexec() on it yields no good status.
    // `r` is declared after `c` and so is cleared before the connection closes.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql.constData()), &PQclear);
    // Meant for commands: a statement that returns rows ends in PGRES_TUPLES_OK and would give
    // false.
    return PQresultStatus(r.get()) == PGRES_COMMAND_OK;
}

QString PgServer::newDatabase(const QString& from) {
    // The counter moves on even when the statement fails, so no name is tried twice: plant_1,
    // plant_2 and so on.
    const QString name = QStringLiteral("plant_%1").arg(++databases_);
    QByteArray sql = "CREATE DATABASE " + name.toLatin1();
    // PostgreSQL refuses to copy a template while another session is connected to it, so callers
    // must have closed theirs. The name goes in unquoted and has to be a plain lower-case
    // identifier.
    if (!from.isEmpty()) sql += " TEMPLATE " + from.toLatin1();
    return exec(sql) ? name : QString();
}

// FORCE ends sessions still open on the database, and IF EXISTS accepts one already gone. The
// result is not reported.
void PgServer::dropDatabase(const QString& name) { exec("DROP DATABASE IF EXISTS " + name.toLatin1() + " WITH (FORCE)"); }

QString PgServer::createDatabase() {
    const QString name = newDatabase();
    return name.isEmpty() ? QString() : uri(name);
}

}  // namespace testing_support
