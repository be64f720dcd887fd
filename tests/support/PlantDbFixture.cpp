#include "support/PlantDbFixture.h"

#include "plantdb/pg/PlantServer.h"
#include "platform/clock/Clock.h"
#include "platform/db/PgConnection.h"
#include "support/PgServer.h"
#include "support/RelogioDoServidor.h"

namespace testing_support {
namespace {

/// A plant made once per process on the private server; each test gets a copy of it.
QString plantTemplate(bool demo) {
    static QString made[2];
    QString& name = made[demo ? 1 : 0];
    if (!name.isEmpty()) return name;
    PgServer& server = PgServer::shared();
    if (!server.running()) throw db::DatabaseError(server.error());
    const QString fresh = server.newDatabase();
    plantdb::ServerOptions o;
    o.create = true;
    o.demo = demo;
    // The copy is made while nobody is connected to the original.
    instalaRelogioAjustavel(*plantdb::openServer(server.uri(fresh, QString::fromLatin1(PgServer::kPlantUser)), o));
    name = fresh;
    return name;
}

/// A plant file in memory that reads the tests' server clock.
std::unique_ptr<db::SqliteConnection> arquivoEmMemoria(bool demo) {
    plantdb::OpenOptions o;
    o.demo = demo;
    o.serverClock = relogioDosArquivos();
    return plantdb::open(o);
}

}  // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

PlantDb::PlantDb(bool demo) : conn_(arquivoEmMemoria(demo)), database_(QStringLiteral("Data_Base")) {
    database_.setHandle(conn_.get());
}

PlantDb::PlantDb(Backend backend, bool demo) : backend_(backend), database_(QStringLiteral("Data_Base")) {
    if (backend == Backend::Sqlite) conn_ = arquivoEmMemoria(demo);
    else openServerCopy(demo, {});
    database_.setHandle(conn_.get());
}

PlantDb::PlantDb(Backend backend, bool demo, Compartilhada compartilhada)
    : backend_(backend), database_(QStringLiteral("Data_Base")) {
    if (backend == Backend::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        plantdb::OpenOptions o;
        o.path = dir_->filePath(QStringLiteral("planta.db"));
        o.demo = demo;
        o.busyTimeoutMs = compartilhada.esperaTravaMs;
        o.serverClock = relogioDosArquivos();
        conn_ = plantdb::open(o);
    } else {
        plantdb::ServerOptions o;
        o.limits.lockTimeoutMs = compartilhada.esperaTravaMs;
        openServerCopy(demo, o);
    }
    database_.setHandle(conn_.get());
}

void PlantDb::openServerCopy(bool demo, const plantdb::ServerOptions& options) {
    PgServer& server = PgServer::shared();
    serverDatabase_ = server.newDatabase(plantTemplate(demo));
    if (serverDatabase_.isEmpty()) throw db::DatabaseError(QStringLiteral("cannot copy the plant template"));
    uri_ = server.uri(serverDatabase_, QString::fromLatin1(PgServer::kPlantUser));
    conn_ = plantdb::openServer(uri_, options);
}

QString PlantDb::path() const { return dir_ ? dir_->filePath(QStringLiteral("planta.db")) : QString(); }

db::SqliteConnection& PlantDb::conn() {
    if (backend_ != Backend::Sqlite) throw db::DatabaseError(QStringLiteral("not an embedded plant"));
    return static_cast<db::SqliteConnection&>(*conn_);
}

PlantDb::~PlantDb() {
    database_.closeDataSets();
    database_.setHandle(nullptr);
    try {
        resetServerClock(*conn_);
    } catch (const std::exception&) {  // a test that broke the session leaves a copy nobody uses again
    }
    if (backend_ == Backend::Postgres) {
        // The tests of one process share the server: each copy goes with its test.
        conn_.reset();
        PgServer::shared().dropDatabase(serverDatabase_);
    }
}

void PlantDb::script(const QString& sql) {
    if (backend_ == Backend::Sqlite) conn().executeScript(sql);
    else static_cast<db::PgConnection&>(*conn_).executeScript(sql);
}

void PlantDb::exec(const QString& sql, const std::vector<db::Variant>& values) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    conn_->execute(sql, params, nullptr);
}

db::Variant PlantDb::scalar(const QString& sql, const std::vector<db::Variant>& values) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    db::ResultSet rs;
    conn_->execute(sql, params, &rs);
    return rs.cells.empty() ? db::Variant() : rs.cells.front();
}

QStringList PlantDb::rows(const QString& sql, const std::vector<db::Variant>& values) {
    std::vector<db::Param> params;
    for (size_t i = 0; i < values.size(); ++i) params.push_back({QString::number(i + 1), {}, values[i]});
    db::ResultSet rs;
    conn_->execute(sql, params, &rs);
    QStringList out;
    const int colunas = static_cast<int>(rs.columns.size());
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList linha;
        for (int c = 0; c < colunas; ++c) {
            const db::Variant& v = rs.cells[static_cast<size_t>(r * colunas + c)];
            linha << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        out << linha.join(u'|');
    }
    return out;
}

int PlantDb::count(const QString& table, const QString& where) {
    return static_cast<int>(
        scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .toInt());
}

void PlantDb::freezeClock(platform::DateTime at) { freezeServerClock(*conn_, at); }

}  // namespace testing_support
