#include "plantdb/PlantDatabase.h"

#include "plantdb/routines/Routine.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace plantdb {
namespace {

// The day the demo data is written for.
const QDate kDemoDay(2026, 12, 15);

}  // namespace

QString script(const char* name) {
    QFile f(QStringLiteral(":/plantdb/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) throw db::DatabaseError(QStringLiteral("missing resource %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

QString demoScript(const QDate& day) {
    const QString script = plantdb::script("demo.sql");
    const qint64 shift = day.isValid() ? kDemoDay.daysTo(day) : 0;
    if (shift == 0) return script;
    static const QRegularExpression date(QStringLiteral("julianday\\('(\\d{4}-\\d\\d-\\d\\d[^']*)'\\)"));
    QString out;
    qsizetype last = 0;
    for (auto it = date.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += script.mid(last, m.capturedStart() - last);
        // The day-number origin is no date of the plant.
        out += m.captured(1) == QLatin1StringView("1899-12-30")
                   ? m.captured(0)
                   : QStringLiteral("julianday('%1', '%2 days')").arg(m.captured(1)).arg(shift);
        last = m.capturedEnd();
    }
    return out + script.mid(last);
}

namespace {

/// Looks at a file without changing it (read-only, no journal mode, no routines): a
/// foreign file must leave the host as it came.
bool isPlantFile(const QString& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    if (rc != SQLITE_OK) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'PLANT_META'", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
    sqlite3_finalize(stmt);
    return found;
}

bool hasSchema(db::SqliteConnection& conn) {
    std::vector<db::Param> none;
    db::ResultSet rs;
    conn.execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'PLANT_META'"), none, &rs);
    return !rs.cells.empty() && rs.cells[0].toInt() > 0;
}

/// Columns added to a table after plant files were first made with it: the schema's
/// CREATE TABLE IF NOT EXISTS leaves an existing table as it was.
struct ColunaAcrescentada {
    const char* tabela;
    const char* coluna;
    const char* tipo;
};
constexpr ColunaAcrescentada kColunasAcrescentadas[] = {
    {"TORVA_PCP__PRODUCAO_AUTOMATICA", "ETIQUETA_IMPRESSA", "INTEGER"},
    {"TORVA_PCP__PARAMETRO_BALANCA", "SOMENTE_PESO_ESTAVEL", "INTEGER"},
    {"TORVA_PCP__PARAMETRO_BALANCA", "TEXTO_SOBRECARGA", "VARCHAR2(30)"},
    {"TORVA_PCP__PARAMETRO_BALANCA_ITEM", "SOMENTE_PESO_ESTAVEL", "INTEGER"},
    {"TORVA_PCP__PARAMETRO_BALANCA_ITEM", "TEXTO_SOBRECARGA", "VARCHAR2(30)"},
};

void acrescentaColunas(db::SqliteConnection& conn) {
    for (const ColunaAcrescentada& c : kColunasAcrescentadas) {
        std::vector<db::Param> none;
        db::ResultSet rs;
        conn.execute(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE upper(name) = '%2'")
                         .arg(QLatin1StringView(c.tabela), QLatin1StringView(c.coluna)),
                     none, &rs);
        if (!rs.cells.empty() && rs.cells[0].toInt() > 0) continue;
        // Rows written before the column existed keep it null.
        conn.executeScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;")
                               .arg(QLatin1StringView(c.tabela), QLatin1StringView(c.coluna), QLatin1StringView(c.tipo)));
    }
}

}  // namespace

void installRoutines(db::SqliteConnection& conn, const QString& user, const QString& rolePassword,
                     ServerClock serverClock) {
    auto session = std::make_shared<SessionState>();
    session->user = user.toUpper();
    session->rolePassword = rolePassword;
    if (serverClock) session->serverClock = std::move(serverClock);
    installOracleBuiltins(conn.handle(), session);
    installSessionPackages(conn.handle(), session);
    installProductionPackages(conn.handle(), session);
    installBalancaPackages(conn.handle(), session);
    // Oracle compares LIKE patterns with regard to case.
    conn.executeScript(QStringLiteral("PRAGMA case_sensitive_like = ON;"));
    installLayoutPackages(conn.handle(), session);
    installLoteEntradaPackages(conn.handle(), session);
    conn.executeScript(script("session.sql"));
}

std::unique_ptr<db::SqliteConnection> open(const OpenOptions& options) {
    const bool memory = options.path == QLatin1StringView(":memory:");
    const QFileInfo file(options.path);
    const bool exists = memory || file.exists();
    if (!exists && !options.create)
        throw db::DatabaseError(QStringLiteral("Banco de dados não encontrado: %1").arg(options.path));
    // A 0-byte file is a new database only where creating one was asked for.
    const bool empty = !memory && exists && file.isFile() && file.size() == 0;
    if (!memory && exists && !(empty && options.create) && !isPlantFile(options.path))
        throw db::DatabaseError(QStringLiteral("O arquivo não é um banco de dados da planta: %1").arg(options.path));
    auto conn = db::SqliteConnection::open(options.path, !exists, options.busyTimeoutMs);
    installRoutines(*conn, options.user, options.rolePassword, options.serverClock);
    const bool nova = !hasSchema(*conn);
    db::Transaction tx(*conn);
    // Creates only what is missing and changes no row: a file made by an earlier version
    // gets the objects added since.
    conn->executeScript(script("schema.sql"));
    acrescentaColunas(*conn);
    if (nova) {
        conn->executeScript(script("routines.sql"));
        if (options.demo) conn->executeScript(demoScript(options.demoDay));
    }
    tx.commit();
    return conn;
}

std::unique_ptr<db::SqliteConnection> openMemory(bool withDemo) {
    OpenOptions o;
    o.demo = withDemo;
    return open(o);
}

void loadDemo(db::SqliteConnection& conn) { conn.executeScript(demoScript({})); }

QDate demoDayAt(const QDateTime& moment) {
    return moment.time() < QTime(5, 0) ? moment.date().addDays(-1) : moment.date();
}

}  // namespace plantdb
