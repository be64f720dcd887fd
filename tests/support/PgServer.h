#pragma once
// A private PostgreSQL server for the tests of one process: a fresh cluster in a
// temporary folder, reached only through its Unix socket there, stopped at exit.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

class PgServer {
public:
    /// The process's server, started on first use. Fails the calling test when the
    /// server cannot start (scripts/install-deps.sh installs it).
    static PgServer& shared();
    /// A server of its own, run with these settings (`name=value`, as `postgres -c` takes them).
    explicit PgServer(const QStringList& settings);
    /// The tests' settings: no fsync (nothing a test writes has to outlive a crash).
    static QStringList testSettings();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    /// The plant's login on this server (a superuser, so that it may install orafce).
    static constexpr const char* kPlantUser = "torva";

    /// A libpq URI of a database on this server; createDatabase() makes a fresh one.
    QString uri(const QString& database = QStringLiteral("postgres"), const QString& user = QStringLiteral("postgres")) const;
    QString createDatabase();
    /// Makes a fresh database, a copy of `from` when given, and answers its name (empty on failure).
    QString newDatabase(const QString& from = {});
    /// Drops a database, whoever is still connected to it.
    void dropDatabase(const QString& name);
    QString error() const { return error_; }
    bool running() const { return error_.isEmpty(); }
    /// The Unix socket the server listens on (for a proxy in front of it).
    QString socketPath() const;
    /// The folder whose socket a libpq `host=` names.
    QString socketDir() const { return dir_.path(); }

    /// A hot standby streaming from `primary`, synchronous when the primary lists it.
    struct Standby {
        const PgServer& primary;
    };
    PgServer(Standby standby, const QStringList& settings);
    /// The server's process is killed at once (a crash: no shutdown, no goodbye to clients).
    bool kill();
    /// A fast shutdown, as a restart for a patch begins; start() brings it back.
    bool stop();
    bool start();
    /// Makes a standby the primary.
    bool promote();
    /// Runs one statement as the server's superuser; false when it fails.
    bool exec(const QByteArray& sql) const;

private:
    /// Runs a server program, as the postgres user when the tests run as root
    /// (the server refuses to run as root).
    bool runTool(const QString& tool, const QStringList& args, QString* output = nullptr) const;
    bool prepareFolder();
    QString data() const { return dir_.path() + QStringLiteral("/data"); }

    QStringList settings_;

    QTemporaryDir dir_;
    QString binDir_;
    QString error_;
    int databases_ = 0;
};

}  // namespace testing_support
